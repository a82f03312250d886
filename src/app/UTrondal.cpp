#include "app/UTrondal.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <sys/stat.h>

#include "app/ErrorBox.h"
#include "app/ExeConfigReader.h"
#include "payload/Codepage.h"
#include "payload/Trailer.h"
#include "payload/UfrmLoading.h"
#if __has_include("player/FlashPlayerControl.h")
#include "player/FlashPlayerControl.h"
#define VANTARO_HAS_PLAYER 1
#endif
#include "player/FlashXMLParase.h"
#include "player/UFlashActiveX_embeded.h"

namespace vantaro {

TfrmTrondal* frmTrondal = nullptr;

namespace {

class TQtMessagePump : public IMessagePump {
 public:
  void Sleep(int ms) override { QThread::msleep(static_cast<unsigned long>(ms)); }
  void ProcessMessages() override { QCoreApplication::processEvents(); }
};

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return !path.empty() && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The caption keeps its first 255 characters (code points, not bytes).
QString FirstChars(const QString& s, int n) {
  int units = 0;
  for (int chars = 0; units < s.size() && chars < n; ++chars)
    units += (s.at(units).isHighSurrogate() && units + 1 < s.size()) ? 2 : 1;
  return s.left(units);
}

constexpr Qt::WindowFlags kFramedStyle = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
constexpr Qt::WindowFlags kFullScreenStyle = Qt::Window | Qt::FramelessWindowHint;

}  // namespace

TfrmTrondal::TfrmTrondal() : QWidget(nullptr, kFramedStyle), FPump(std::make_unique<TQtMessagePump>()) {
  setObjectName("frmTrondal");
  setWindowTitle("frmTrondal");
  setWindowIcon(MainIcon());
  setFocusPolicy(Qt::StrongFocus);
  QFont f("MS Sans Serif");
  f.setPixelSize(11);
  setFont(f);
  move(284, 207);
  SetOuterSize(979, 563);
  GuardHandler([this] { FormCreate(); });
}

TfrmTrondal::~TfrmTrondal() {
  if (frmTrondal == this) frmTrondal = nullptr;
}

// ---- creation -------------------------------------------------------------

void TfrmTrondal::FormCreate() {
  FCaption = "demo";
  FOpenMode = 1;
  FOpenWidth = 800;
  FOpenHeight = 600;
  TWorkLayout layout;
  try {
    layout = PrepareLayout(GetTempDir(), FLock);
  } catch (const EUnsafeLayout&) {
    FLayoutRefused = true;
    throw;
  } catch (const EAlreadyRunning&) {
    FLayoutRefused = true;
    throw;
  }
  FLayoutOwned = true;
  FWorkDir = layout.WorkDir;
  FPreviewDir = layout.PreviewDir;
  FZipDllPath = layout.ZipDllPath;
  FPlayerCodePath = layout.PlayerCodePath;
  FArchivePath = layout.ArchivePath;
  UnpackPayload();
  CreatePlayer();
}

void TfrmTrondal::UnpackPayload() {
  vantaro::UnpackPayload(GetModulePath(), TPayloadTargets{FZipDllPath, FArchivePath, FPlayerCodePath});
}

void TfrmTrondal::CreatePlayer() {
#ifdef VANTARO_HAS_PLAYER
  FPlayer = new TFlashPlayerControl(nullptr);
  FPlayer->SetWMode("direct");
  FPlayer->SetAlign(TAlign::alClient);
  FPlayer->setParent(this);  // the viewer owns it from here on
  FPlayer->show();
  FPlayer->SetStandartMenu(false);
  FPlayer->SetAllowFullscreen(true);
  // Keys go to the viewer until the user clicks into the movie.
  FPlayer->setFocusPolicy(Qt::ClickFocus);
  FPlayer->OnReadyStateChange = [this](TFlashPlayerControl* s, int n) { PlayerReadyStateChange(s, n); };
  FPlayer->OnFlashCall = [this](TFlashPlayerControl* s, const QString& r) { PlayerFlashCall(s, r); };
  FPlayer->OnFSCommand = [this](TFlashPlayerControl* s, const QString& c, const QString& a) {
    PlayerFSCommand(s, c, a);
  };
  FConnector = std::make_shared<TFlashActiveXConnector_EmbedOCX>(*FPlayer, *FPump);
#endif
}

// ---- start and shutdown ---------------------------------------------------

void TfrmTrondal::ShowFirst() {
  FShowing = true;
  GuardHandler([this] { FormShow(); });
  FShowing = false;
  if (FClosed) return;
  if (!isVisible()) show();
  activateWindow();
  setFocus();
  if (FCloseRequested) close();
}

void TfrmTrondal::FormShow() {
  auto* dlg = new TfrmLoading(TExtractionPaths{FArchivePath, FWorkDir, FPreviewDir});
  frmLoading = dlg;
  // Released on every path, after its worker has let go of the folders.
  struct Release {
    TfrmLoading* d;
    ~Release() {
      d->WaitForWorker();
      d->deleteLater();
    }
  } release{dlg};
  if (dlg->exec() != 1 || FCloseRequested) return;
  PlayMovie(AddBackslash(FPreviewDir) + "VantaroShower.swf");
  // A command of the movie may have closed the viewer while it opened.
  if (FClosing || FClosed) return;
  const std::string settings = FindFileNoCase(FPreviewDir, "ExeConfig.xml");
  if (!settings.empty()) LoadExeConfig(settings);
  ApplyWindowSettings();
  EnterFullScreen();
}

void TfrmTrondal::RequestClose() { close(); }

void TfrmTrondal::closeEvent(QCloseEvent* e) {
  if (FClosed) {
    e->accept();
    return;
  }
  if (FClosing) {
    // The first run of the sequence is still unloading the movie.
    e->ignore();
    return;
  }
  if (FShowing && frmLoading && frmLoading->isVisible()) {
    // Stop the extraction first; the start then ends and closes the viewer.
    FCloseRequested = true;
    frmLoading->done(2);
    e->ignore();
    return;
  }
  FClosing = true;
  GuardHandler([this] { FormClose(); });
  FClosing = false;
  FClosed = true;
  e->accept();
  // The viewer may close before it was ever visible: end the loop in any case.
  if (FQuitOnClose) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void TfrmTrondal::FormClose() {
  setWindowState(Qt::WindowMinimized);
  PlayMovie("___");
  FConnector.reset();
  // Only folders this copy made safely and holds the lock for are removed.
  if (!FLayoutOwned) return;
  if (DirectoryExists(FPreviewDir)) ShellDeleteFolder(FPreviewDir);
  if (DirectoryExists(FWorkDir)) ShellDeleteFolder(FWorkDir);
}

void TfrmTrondal::PlayMovie(const std::string& Url) {
  // A local reference keeps the connector alive when a close releases it
  // during the message pumping of the open.
  std::shared_ptr<TFlashActiveXConnector> connector = FConnector;
  if (!connector) return;
  PlayMovieWith(*connector, Url);
}

void TfrmTrondal::keyPressEvent(QKeyEvent* e) {
  // Only keys sent to the viewer itself; keys the player forwards after the
  // movie had them stay the movie's.
  if (!hasFocus()) {
    QWidget::keyPressEvent(e);
    return;
  }
  char key = 0;
  if (e->key() == Qt::Key_Escape) {
    key = 27;
  } else {
    const QString t = e->text();
    if (t.size() == 1 && t.at(0).unicode() < 0x80) key = static_cast<char>(t.at(0).unicode());
  }
  if (key) GuardHandler([&] { FormKeyPress(key); });
}

void TfrmTrondal::FormKeyPress(char& Key) {
  if (Key == 27) LeaveFullScreen();
}

void TfrmTrondal::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  GuardHandler([this] { FormResize(); });
}

void TfrmTrondal::FormResize() {
#ifdef VANTARO_HAS_PLAYER
  if (FPlayer) FPlayer->SetAlign(TAlign::alClient);
#endif
}

// ---- window modes ---------------------------------------------------------

void TfrmTrondal::SetOuterSize(int w, int h) {
  QMargins m;
  if (QWindow* wh = windowHandle(); wh && isVisible()) m = wh->frameMargins();
  resize(w - m.left() - m.right(), h - m.top() - m.bottom());
}

void TfrmTrondal::SetFullScreenStyle(bool fullScreen) {
  const Qt::WindowFlags flags = fullScreen ? kFullScreenStyle : kFramedStyle;
  if (windowFlags() != flags) setWindowFlags(flags);  // hides the window, as a style change does
  setContentsMargins(0, 0, 0, 0);
}

void TfrmTrondal::ApplyWindowSettings() {
  SetApplicationTitle(QString::fromUtf8(BytesToDisplayUtf8(FCaption)));
  setWindowTitle(FirstChars(ApplicationTitle(), 255));
  if (!isVisible()) show();
  switch (FOpenMode) {
    case 0:
      setWindowState(Qt::WindowMaximized);
      break;
    case 1:
      SetOuterSize(FOpenWidth, FOpenHeight);
      break;
    default:
      EnterFullScreen();
  }
}

void TfrmTrondal::EnterFullScreen() {
  if (windowState() & Qt::WindowMaximized) setWindowState(windowState() & ~Qt::WindowMaximized);
  SetFullScreenStyle(true);
  setWindowState(Qt::WindowMaximized);
  show();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  resize(screen.width(), screen.height());
  move(0, 0);
}

void TfrmTrondal::LeaveFullScreen() {
  setWindowState(Qt::WindowNoState);
  SetFullScreenStyle(false);
  setWindowState(Qt::WindowMaximized);
  show();
  close();
}

// ---- launch settings ------------------------------------------------------

void TfrmTrondal::LoadExeConfig(const std::string& path) {
  TExeConfig cfg{FCaption, FOpenMode, FOpenWidth, FOpenHeight};
  vantaro::LoadExeConfig(path, cfg);
  FCaption = cfg.Caption;
  FOpenMode = cfg.OpenMode;
  FOpenWidth = cfg.OpenWidth;
  FOpenHeight = cfg.OpenHeight;
}

// ---- the movie's commands -------------------------------------------------

void TfrmTrondal::PlayerReadyStateChange(TFlashPlayerControl*, int) {}

void TfrmTrondal::PlayerFSCommand(TFlashPlayerControl*, const QString& command, const QString& args) {
  if (command == QLatin1String("fullscreen") && args == QLatin1String("true"))
    EnterFullScreen();
  else if (command == QLatin1String("fullscreen") && args == QLatin1String("false"))
    LeaveFullScreen();
}

void TfrmTrondal::PlayerFlashCall(TFlashPlayerControl*, const QString& request) {
  // Errors (not XML, no invoke, no arguments, no name) leave this handler and
  // are dropped where the control dispatches its events: no command runs.
  TXMLParase parser(request.toStdString());
  if (parser.GetFunctionName() == "OnEndApplication") EndApplication();
}

void TfrmTrondal::EndApplication() { close(); }

}  // namespace vantaro
