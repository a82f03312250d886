#include "player/PlayerScheme.h"

#include <QBuffer>
#include <QFile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <cstdio>

#include "player/DeviceFonts.h"
#include "player/PlayerRuntime.h"

// The runtime's resource object sits in a static library: referencing its
// initialiser keeps the linker from dropping it.
static void InitRuntimeResources() { Q_INIT_RESOURCE(vantaro_ruffle); }

namespace vantaro {

namespace {

const char kHost[] = "player";
const QString kMoviePrefix = QStringLiteral("/movie/");
const QString kRuntimePrefix = QStringLiteral("/ruffle/");
const QString kFontPrefix = QStringLiteral("/font/");

// Bytes served straight from their shared owner, without a copy.
class TBundleBuffer : public QBuffer {
 public:
  TBundleBuffer(std::shared_ptr<const void> owner, const std::string& data)
      : FOwner(std::move(owner)), FData(QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size()))) {
    setBuffer(&FData);
  }

 private:
  std::shared_ptr<const void> FOwner;  // keeps the bytes alive
  QByteArray FData;
};

// The content type the scheme sends for a file name.
QByteArray ContentTypeForName(const QString& name) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html"},        {".js", "text/javascript"}, {".wasm", "application/wasm"},
      {".swf", "application/x-shockwave-flash"},
      {".xml", "text/xml"},          {".txt", "text/plain"},     {".json", "application/json"},
      {".png", "image/png"},         {".jpg", "image/jpeg"},     {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},         {".mp3", "audio/mpeg"},     {".flv", "video/x-flv"},
      {".mp4", "video/mp4"},         {".ttf", "font/ttf"},       {".otf", "font/otf"},
      {".ttc", "font/collection"},
  };
  for (const auto& [ext, type] : kTypes)
    if (name.endsWith(QLatin1String(ext), Qt::CaseInsensitive)) return type;
  return "application/octet-stream";
}

void Reply(QWebEngineUrlRequestJob* job, const QString& name, QIODevice* device) {
  // The job reads the device until it ends; it goes with the job.
  QObject::connect(job, &QObject::destroyed, device, &QObject::deleteLater);
  job->reply(ContentTypeForName(name), device);
}

void ReplyResource(QWebEngineUrlRequestJob* job, const QString& resource) {
  auto* file = new QFile(resource);
  if (!file->open(QIODevice::ReadOnly)) {
    delete file;
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  Reply(job, resource, file);
}

// Chinese text that cannot show would vanish silently: said once, naming
// the fonts and the faces they got.
void WarnOfFontsWithoutChinese(const std::set<std::string>* names) {
  static std::set<std::string> told;
  const std::string warning = ChineseFontWarning(DeviceFontPlan(), names);
  if (warning.empty() || !told.insert(warning).second) return;
  std::fprintf(stderr, "vantaro-player: warning: %s\n", warning.c_str());
}

bool OurOrigin(const QUrl& url) {
  return url.scheme() == QLatin1String(TPlayerScheme::SchemeName()) && url.host() == QLatin1String(kHost);
}

}  // namespace

TPlayerScheme::TPlayerScheme(std::shared_ptr<const TPlayerCodeBundle> code, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), FCode(std::move(code)) {
  static const bool initialised = (InitRuntimeResources(), true);
  (void)initialised;
}

QByteArray TPlayerScheme::SchemeName() { return QByteArrayLiteral("vantaro"); }

QUrl TPlayerScheme::HostPageUrl() { return QUrl(QStringLiteral("vantaro://player/host.html")); }

void TPlayerScheme::Register() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  QWebEngineUrlScheme scheme(SchemeName());
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Secure and same-origin for the page's own XMLHttpRequests; the page's
  // content security policy stays in force.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                  QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

void TPlayerScheme::CloseMovie() {
  FMovieRoot.Reset();
  FMovieFonts = {};
  ++FGeneration;  // requests of the movie shown before are refused from now on
}

QUrl TPlayerScheme::OpenMovie(const std::string& address) {
  CloseMovie();
  const auto location = SplitMoviePath(MoviePathOfAddress(address));
  if (!location) return {};
  TFd root = OpenServedRoot(location->Folder);
  if (!root.Valid()) return {};
  if (OpenServedFile(root.Get(), {location->Name}).Result != TServeResult::Ok) return {};
  FMovieRoot = std::move(root);
  std::optional<std::set<std::string>> names;
  try {
    names = FScanWholeFolder ? FontNamesInFolder(location->Folder)
                             : FontNamesInMovie(location->Folder + "/" + location->Name);
  } catch (const std::exception&) {
    names.reset();
  }
  FMovieFonts = SelectFonts(DeviceFontPlan(), names);
  WarnOfFontsWithoutChinese(names ? &*names : nullptr);

  QByteArray encoded = SchemeName() + "://" + kHost + kMoviePrefix.toLatin1() + QByteArray::number(FGeneration) + '/' +
                       QByteArray::fromStdString(location->Name).toPercentEncoding();
  QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
  const size_t q = address.find('?');
  if (q != std::string::npos) url.setQuery(QString::fromStdString(address.substr(q + 1)), QUrl::TolerantMode);
  return url;
}

void TPlayerScheme::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  const QByteArray method = job->requestMethod();
  static const bool trace = qEnvironmentVariableIsSet("VANTARO_PLAYER_CONSOLE");  // silent otherwise
  if (trace)
    std::fprintf(stderr, "[scheme] %s %s from %s\n", method.constData(), url.toEncoded().constData(),
                 job->initiator().toEncoded().constData());
  if (!OurOrigin(url) || (method != "GET" && method != "HEAD" && method != "POST")) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  const QString path = url.path(QUrl::FullyEncoded);
  if (path == QLatin1String("/host.html") || path == QLatin1String("/host.js")) {
    ReplyResource(job, QStringLiteral(":/vantaro/web") + path);
  } else if (path == QLatin1String("/settings.js")) {
    auto* buffer = new QBuffer;
    buffer->setData(PageSettingsScript());
    buffer->open(QIODevice::ReadOnly);
    Reply(job, path, buffer);
  } else if (path.startsWith(kFontPrefix)) {
    ServeFont(job, path.mid(kFontPrefix.size()));
  } else if (path == QLatin1String("/qwebchannel.js")) {
    ReplyResource(job, QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  } else if (path.startsWith(kRuntimePrefix)) {
    ServeRuntimeFile(job, path.mid(kRuntimePrefix.size()));
  } else if (path.startsWith(kMoviePrefix)) {
    // Only our own page may read the movie's folder.
    if (!OurOrigin(job->initiator())) {
      job->fail(QWebEngineUrlRequestJob::RequestDenied);
      return;
    }
    ServeMovieFile(job, path.mid(kMoviePrefix.size()));
  } else {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
  }
}

void TPlayerScheme::ServeRuntimeFile(QWebEngineUrlRequestJob* job, const QString& encodedName) {
  const auto parts = SplitServedPath(encodedName.toStdString());
  if (!parts || parts->size() != 1) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  const std::string& name = parts->front();
  if (!FCode) {
    ReplyResource(job, QStringLiteral(":/vantaro/ruffle/") + QString::fromStdString(name));
    return;
  }
  const auto it = FCode->Files.find(name);
  if (it == FCode->Files.end()) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto* buffer = new TBundleBuffer(FCode, it->second);
  buffer->open(QIODevice::ReadOnly);
  Reply(job, QString::fromStdString(name), buffer);
}

QStringList TPlayerScheme::MovieFontSources() const {
  QStringList sources;
  for (const auto& [file, faces] : FMovieFonts.Files) {
    QStringList members;
    for (size_t i : faces) members.append(QString::number(i));
    sources.append(QStringLiteral("vantaro://player/font/%1/%2").arg(file).arg(members.join(u',')));
  }
  return sources;
}

// FILE/FACE,FACE...: the plan's file with the faces of those places.
void TPlayerScheme::ServeFont(QWebEngineUrlRequestJob* job, const QString& rest) {
  const TDeviceFontPlan& plan = DeviceFontPlan();
  const QStringList parts = rest.split(u'/');
  bool numeric = parts.size() == 2;
  const qsizetype n = numeric ? parts[0].toLongLong(&numeric) : -1;
  if (!numeric || n < 0 || n >= qsizetype(plan.Files.size())) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  const TFontPlanFile& planned = plan.Files[size_t(n)];
  TFontPlanFile entry{planned.File, {}};
  for (const QString& member : parts[1].split(u',')) {
    bool ok = false;
    const qsizetype i = member.toLongLong(&ok);
    if (!ok || i < 0 || i >= qsizetype(planned.Faces.size())) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    entry.Faces.push_back(planned.Faces[size_t(i)]);
  }
  // Built for the request and dropped with it: the collections of CJK faces
  // are tens of megabytes that only the runtime needs to keep.
  QFile file(QString::fromStdString(entry.File));
  if (!file.open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  const uchar* bytes = file.map(0, file.size());
  if (!bytes) {
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  auto collection = std::make_shared<std::string>();
  try {
    *collection = BuildAliasCollection(
        std::string_view(reinterpret_cast<const char*>(bytes), size_t(file.size())), entry.Faces);
  } catch (const std::exception&) {
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  auto* buffer = new TBundleBuffer(collection, *collection);
  buffer->open(QIODevice::ReadOnly);
  Reply(job, QStringLiteral("font.ttc"), buffer);
}

void TPlayerScheme::ServeMovieFile(QWebEngineUrlRequestJob* job, const QString& rest) {
  const qsizetype slash = rest.indexOf(u'/');
  bool numeric = false;
  const quint64 generation = rest.left(slash).toULongLong(&numeric);
  if (slash <= 0 || !numeric || generation != FGeneration || !FMovieRoot.Valid()) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  const auto parts = SplitServedPath(rest.mid(slash + 1).toStdString());
  if (!parts) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  TServedFile served = OpenServedFile(FMovieRoot.Get(), *parts);
  if (served.Result != TServeResult::Ok) {
    job->fail(served.Result == TServeResult::Forbidden ? QWebEngineUrlRequestJob::RequestDenied
                                                        : QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto* file = new QFile;
  if (!file->open(served.Fd.Get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    delete file;
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  served.Fd.Take();
  Reply(job, QString::fromStdString(parts->back()), file);
}

}  // namespace vantaro
