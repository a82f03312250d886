// bare_host [--webgl | --renderer NAME] [--font FILE]... [--default GENERIC=FAMILY]... RUNTIME_DIR MOVIE:
// the independent anchor of the launch, memory and frame-cost benchmarks. A
// plain QWebEngineView, full screen, showing a page that uses the SWF
// runtime's web build the way its documentation says: the runtime's files
// and the movie served over HTTP (here from a small server on 127.0.0.1
// inside this process, with the WebAssembly module as application/wasm),
// one player made with createPlayer() and the movie given to its load(). It
// shares no code with the player.
//
// To do the player's job: --webgl asks the runtime for WebGL and the engine
// to ignore its GPU blocklist (as the player does where the GPU is
// blocklisted, in software); --renderer asks for that one of the runtime's
// renderers instead (wgpu-webgl: the one the player gets, which draws
// filters; the runtime's webgl renderer draws none); each --font gives the runtime a font file
// (its documented fontSources, served as /font/N) and --default names the
// family it takes for a generic device font (defaultFonts: sans, serif...).
//
// VANTARO_TRACE=1 prints "[trace] MS STAGE" lines on stderr, MS being
// milliseconds of the real-time clock, for the stages of the launch.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

bool Tracing() { return qEnvironmentVariableIntValue("VANTARO_TRACE") != 0; }

void Trace(const char* stage) {
  if (!Tracing()) return;
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  std::fprintf(stderr, "[trace] %.1f %s\n", ts.tv_sec * 1e3 + ts.tv_nsec / 1e6, stage);
}

QByteArray ContentType(const QString& name) {
  if (name.endsWith(".html")) return "text/html; charset=utf-8";
  if (name.endsWith(".js")) return "text/javascript";
  if (name.endsWith(".wasm")) return "application/wasm";
  if (name.endsWith(".swf")) return "application/x-shockwave-flash";
  return "application/octet-stream";
}

// GET only; one request per connection. /NAME is a file of the page's
// folder, /ruffle/NAME one of the runtime's, /movie/NAME one of the movie's,
// /font/N the Nth font file.
class StaticServer : public QTcpServer {
 public:
  StaticServer(QString page, QString runtime, QString movie, QStringList fonts)
      : FPage(std::move(page)), FRuntime(std::move(runtime)), FMovie(std::move(movie)), FFonts(std::move(fonts)) {}

 protected:
  void incomingConnection(qintptr fd) override {
    auto* socket = new QTcpSocket(this);
    socket->setSocketDescriptor(fd);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
      FRequests[socket] += socket->readAll();
      const QByteArray& request = FRequests[socket];
      if (!request.contains("\r\n\r\n")) return;
      const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
      FRequests.remove(socket);
      Answer(socket, line.size() >= 2 && line[0] == "GET" ? QUrl::fromPercentEncoding(line[1].split('?')[0]) : QString());
    });
  }

 private:
  void Answer(QTcpSocket* socket, const QString& path) {
    QString file;
    const QString name = QFileInfo(path).fileName();
    if (path.startsWith("/ruffle/")) file = FRuntime + "/" + name;
    else if (path.startsWith("/movie/")) file = FMovie + "/" + name;
    else if (path.startsWith("/font/") && name.toInt() >= 0 && name.toInt() < FFonts.size()) file = FFonts[name.toInt()];
    else if (path == "/host/trace.js") file = QStringLiteral(BARE_HOST_TRACE_MODULE);
    else if (!name.isEmpty()) file = FPage + "/" + name;
    QFile f(file);
    QByteArray head;
    QByteArray body;
    if (!file.isEmpty() && f.open(QIODevice::ReadOnly)) {
      body = f.readAll();
      head = "HTTP/1.1 200 OK\r\nContent-Type: " + ContentType(name) + "\r\n";
    } else {
      head = "HTTP/1.1 404 Not Found\r\n";
    }
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    socket->write(head + body);
    socket->disconnectFromHost();
  }

  QString FPage, FRuntime, FMovie;
  QStringList FFonts;
  QHash<QTcpSocket*, QByteArray> FRequests;
};

class TracingPage : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override {
    if (message.startsWith("[trace] ")) Trace(qPrintable(message.mid(8)));
  }
};

}  // namespace

void AddEngineFlag(const char* flag) {
  const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + (flags.isEmpty() ? "" : " ") + flag);
}

int main(int argc, char** argv) {
  Trace("process start");
  QString renderer;
  QStringList fonts, defaults, rest;
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (arg == "--webgl") renderer = QStringLiteral("webgl");
    else if (arg == "--renderer" && i + 1 < argc) renderer = QString::fromLocal8Bit(argv[++i]);
    else if ((arg == "--font" || arg == "--default") && i + 1 < argc)
      (arg == "--font" ? fonts : defaults) << QString::fromLocal8Bit(argv[++i]);
    else rest << arg;
  }
  if (rest.size() != 2) {
    std::fprintf(stderr, "usage: bare_host [--webgl | --renderer NAME] [--font FILE]... [--default GENERIC=FAMILY]... RUNTIME_DIR MOVIE\n");
    return 2;
  }
  // The engine does not start as root inside its sandbox (as in a container).
  if (::geteuid() == 0) AddEngineFlag("--no-sandbox");
  if (!renderer.isEmpty()) AddEngineFlag("--ignore-gpu-blocklist");
  QApplication app(argc, argv);
  Trace("application object");
  const QFileInfo movie(rest[1]);
  StaticServer server(QStringLiteral(BARE_HOST_PAGE_DIR), QDir(rest[0]).absolutePath(), movie.absolutePath(), fonts);
  if (!server.listen(QHostAddress::LocalHost)) {
    std::fprintf(stderr, "bare_host: cannot listen on 127.0.0.1\n");
    return 1;
  }
  QWebEngineView view;
  auto* page = new TracingPage(&view);
  page->setBackgroundColor(Qt::black);
  page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  view.setPage(page);
  QUrl url(QStringLiteral("http://127.0.0.1:%1/bare_host.html").arg(server.serverPort()));
  QUrlQuery query;
  query.addQueryItem("movie", "/movie/" + QString::fromUtf8(QUrl::toPercentEncoding(movie.fileName())));
  if (Tracing()) query.addQueryItem("trace", "1");
  if (!renderer.isEmpty()) query.addQueryItem("renderer", renderer);
  for (int i = 0; i < fonts.size(); ++i) query.addQueryItem("font", QStringLiteral("/font/%1").arg(i));
  for (const QString& d : defaults) query.addQueryItem("default", d);
  url.setQuery(query);
  view.load(url);
  Trace("web engine up");
  view.showFullScreen();
  Trace("full screen");
  return app.exec();
}
