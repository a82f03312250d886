#pragma once
// The player's URL scheme. One handler per player serves:
//   vantaro://player/host.html, host.js, qwebchannel.js   the host page
//   vantaro://player/ruffle/<file>                        the runtime
//   vantaro://player/movie/<generation>/<path>            the current movie's
//                                                         folder and below
//   vantaro://player/settings.js                          the page's settings
//   vantaro://player/font/<n>                             the n-th device font
//                                                         collection
// and refuses everything else.
#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>
#include <memory>
#include <string>

#include "player/PlayerCodeBundle.h"
#include "player/MovieFontNames.h"
#include "player/ServedPath.h"

namespace vantaro {

class TPlayerScheme : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  // code: the runtime bundle to serve, or nullptr for the built-in runtime.
  explicit TPlayerScheme(std::shared_ptr<const TPlayerCodeBundle> code, QObject* parent = nullptr);

  static QByteArray SchemeName();  // "vantaro"
  static QUrl HostPageUrl();       // vantaro://player/host.html
  // Registers the scheme; must run before the application object exists.
  static void Register();

  // Makes the movie named by a movie address the one served: the address's
  // path before "?" must be an absolute path naming a regular file (no
  // symbolic link). Returns its URL with the address's query, under a new
  // generation; an empty URL (and nothing served) when it names no movie.
  QUrl OpenMovie(const std::string& address);
  // Whether the font names are looked for in every movie of the served
  // folder (a presentation's own folder), or in the movie alone (a bare
  // movie lying among unrelated files).
  void SetScanWholeFolder(bool whole) { FScanWholeFolder = whole; }
  quint64 Generation() const { return FGeneration; }
  // The device fonts of the movie served: the faces of the names its
  // folder's movies use, as font addresses of this scheme, and the
  // runtime's default font lists.
  QStringList MovieFontSources() const;
  const std::map<std::string, std::vector<std::string>>& MovieDefaultFonts() const { return FMovieFonts.Defaults; }

  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  // Serves no movie: requests under the old generation are refused.
  void CloseMovie();
  void ServeMovieFile(QWebEngineUrlRequestJob* job, const QString& rest);
  void ServeRuntimeFile(QWebEngineUrlRequestJob* job, const QString& name);
  void ServeFont(QWebEngineUrlRequestJob* job, const QString& rest);

  std::shared_ptr<const TPlayerCodeBundle> FCode;
  TFd FMovieRoot;
  quint64 FGeneration = 0;
  TFontSelection FMovieFonts;
  bool FScanWholeFolder = true;
};

}  // namespace vantaro
