// The viewer's window modes and title in a real window under a window
// manager, read back from the X server.
#include <gtest/gtest.h>

#include <zip.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QFile>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Env.h"
#include "Files.h"
#include "QtWait.h"
#include "TempDir.h"
#include "ViewerCommands.h"
#include "app/ErrorBox.h"
#include "app/UTrondal.h"
#include "app/ViewerActions.h"
#include "payload/UfrmLoading.h"
#include "player/FlashPlayerControl.h"
#include "player/UFlashActiveX.h"

namespace fs = std::filesystem;
using vantaro::TfrmTrondal;

namespace {

// Blocks for up to ten seconds. A program that cannot start yields an empty string, not an error,
// so ReadX then sees missing fields and a test fails through its own expectation.
QString Run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(10000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// What the X server reports for one window at one moment, as opposed to what Qt believes about it.
struct XView {
  QRect outer;  // frame included
  bool framed = false;
  bool maximized = false;
  QString title;
};

// Each call runs four separate processes, so the fields are read one after another, and a window
// that is still changing can give a mixed picture. That is why the tests mostly poll this through
// WaitFor. With extents 4,4,30,4 and an 800x600 client area at 104,130, the outer rectangle is
// 808x634 at 100,100.
XView ReadX(const QWidget& w) {
  XView v;
  const QString id = QString::number(w.winId());
  const QString info = Run("xwininfo", {"-id", id});
  auto field = [&](const QString& name) {
    // The search is case sensitive, so "Width:" does not stop at xwininfo's "Border width:" line.
    // A missing label or a value that is no number gives 0.
    const int at = info.indexOf(name);
    return at < 0 ? 0 : info.mid(at + name.size()).section('\n', 0, 0).trimmed().toInt();
  };
  int l = 0, r = 0, t = 0, b = 0;
  // The property lists left, right, top, bottom in that order. While it is unset, xprop prints no
  // equals sign, the four extents stay 0 and the window counts as unframed.
  const QString ext = Run("xprop", {"-id", id, "_NET_FRAME_EXTENTS"});
  if (ext.contains('=')) {
    const QStringList p = ext.section('=', 1).trimmed().split(',');
    if (p.size() == 4) l = p[0].toInt(), r = p[1].toInt(), t = p[2].toInt(), b = p[3].toInt();
  }
  v.framed = l + r + t + b > 0;
  v.outer = QRect(field("Absolute upper-left X:") - l, field("Absolute upper-left Y:") - t,
                  field("Width:") + l + r, field("Height:") + t + b);
  // A window maximised in one direction only does not count as maximised.
  const QString state = Run("xprop", {"-id", id, "_NET_WM_STATE"});
  v.maximized = state.contains("_NET_WM_STATE_MAXIMIZED_VERT") && state.contains("_NET_WM_STATE_MAXIMIZED_HORZ");
  // Takes what stands between the first and the last quote, so a quote inside the title does not
  // cut it short.
  v.title = Run("xprop", {"-id", id, "-notype", "_NET_WM_NAME"}).section('"', 1, -2);
  return v;
}

// Lets the window manager catch up until the X server shows what we expect.
bool WaitFor(const std::function<bool()>& ok, int ms = 8000) { return vantaro::test::WaitFor(ok, ms, 50); }

std::string Describe(const XView& v) {
  return QString("outer %1,%2 %3x%4 framed %5 maximized %6")
      .arg(v.outer.x()).arg(v.outer.y()).arg(v.outer.width()).arg(v.outer.height())
      .arg(v.framed).arg(v.maximized).toStdString();
}

// Tests against a visible, framed window. The temporary folder and TMPDIR are members, set before
// SetUp creates a viewer, so the viewer's work folder lands inside this test's own folder. The
// viewer is declared last and is therefore destroyed before either of them.
class Viewer : public testing::Test {
 protected:
  void SetUp() override {
    setenv("VANTARO_UNATTENDED", "1", 1);
    // This test program carries no trailer: creation reports it and goes on.
    viewer = std::make_unique<TfrmTrondal>();
    // Many viewers open and close within this one process, so closing one is not meant to end the
    // application.
    viewer->SetQuitOnClose(false);
    viewer->show();
    ASSERT_TRUE(WaitFor([&] { return ReadX(*viewer).framed; })) << "the window manager never framed the window";
    // Qt may still correct the first placement once it knows the frame.
    QRect seen;
    // Compares each reading with the previous one. The first is compared with an empty rectangle,
    // so at least two readings about 300 ms apart must agree. The result is not checked: a window
    // that keeps moving only uses up the wait.
    WaitFor([&] {
      const QRect now = ReadX(*viewer).outer;
      const bool same = now == seen;
      seen = now;
      QThread::msleep(300);
      return same;
    });
  }
  void TearDown() override {
    // Many tests close the viewer themselves; only one that is still open is closed here. Reopen
    // relies on this too.
    if (!viewer->Closed()) viewer->close();
    viewer.reset();
  }
  QRect Screen() const { return QGuiApplication::primaryScreen()->geometry(); }
  // Launch settings as a presentation's settings file gives them: `elements`
  // inside the root element.
  void Load(const std::string& elements) {
    // Each call overwrites the same file. Loading only reads the values; the window changes when
    // ApplyWindowSettings is called.
    const fs::path file = tmp / "ExeConfig.xml";
    ASSERT_TRUE(vantaro::test::WriteFile(
        file, "<?xml version=\"1.0\" encoding=\"utf-8\"?><ExeConfig>" + elements + "</ExeConfig>"));
    viewer->LoadExeConfig(file.string());
  }
  // A maximised window keeps its frame and so fails here. The reading is kept in `last`, so a
  // failure message shows the state that was judged and not a later one.
  bool IsFullScreen() {
    const XView v = ReadX(*viewer);
    last = v;
    return v.outer == Screen() && !v.framed;
  }
  // A new window in place of the current one (after a command closed it).
  void Reopen() {
    // Only the viewer is replaced; the temporary folder and TMPDIR stay the same, so the new
    // viewer uses the same place on disk.
    TearDown();
    SetUp();
  }
  // Gives the viewer itself the keyboard, as a click on its frame does.
  bool Focus() {
    viewer->activateWindow();
    viewer->setFocus();
    // Activation is granted by the window manager some time later, so the focus has to be awaited
    // before a key is sent.
    return WaitFor([&] { return viewer->hasFocus(); });
  }
  // A command as the player control or the keyboard delivers it.
  void Send(vantaro::TCommandKind kind, std::string_view name, std::string_view args) {
    // A string_view need not end in a null character, so the length is passed along explicitly.
    const QString n = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    switch (kind) {
      case vantaro::TCommandKind::FSCommand:
        viewer->PlayerFSCommand(nullptr, n, QString::fromUtf8(args.data(), static_cast<qsizetype>(args.size())));
        break;
      case vantaro::TCommandKind::FlashCall:
        // Only the name goes into the request; `args` plays no part for this kind.
        viewer->PlayerFlashCall(nullptr, QString::fromStdString(vantaro::test::InvokeRequest(name)));
        break;
      case vantaro::TCommandKind::Key: {
        // The name of a key command is the text the key produces. Only the escape character gets a
        // real key code; other texts arrive as an unknown key. sendEvent delivers at once, so an
        // event on the stack is enough.
        QKeyEvent press(QEvent::KeyPress, name == "\x1B" ? Qt::Key_Escape : Qt::Key_unknown, Qt::NoModifier, n);
        QApplication::sendEvent(viewer.get(), &press);
        break;
      }
    }
  }
  XView last;
  const vantaro::test::TTempDir tmp{"vantaro-viewer"};
  const vantaro::test::TScopedEnv tmpdir{"TMPDIR", tmp.Path().c_str()};
  std::unique_ptr<TfrmTrondal> viewer;
};

}  // namespace

// The caption from the settings and the window's title are separate: the title stays "frmTrondal"
// until ApplyWindowSettings runs, although Caption() already answers "demo".
TEST_F(Viewer, StartsInItsDesignTimeState) {
  EXPECT_EQ(viewer->windowTitle(), "frmTrondal");
  EXPECT_EQ(viewer->Caption(), "demo");
  EXPECT_EQ(viewer->OpenMode(), 1);
  EXPECT_EQ(viewer->OpenWidth(), 800);
  EXPECT_EQ(viewer->OpenHeight(), 600);
  EXPECT_EQ(viewer->WorkDir(), (tmp / "Vantaro/ExePreview").string());
  EXPECT_EQ(viewer->PreviewDir(), (tmp / "Vantaro/ExePreview/Preview").string());
  EXPECT_TRUE(fs::is_directory(viewer->PreviewDir()));
  EXPECT_NE(viewer->Player(), nullptr);
  EXPECT_NE(viewer->Connector(), nullptr);
}

TEST_F(Viewer, ModeZeroMaximisesThenFullScreen) {
  Load("<ExeCaption><![CDATA[Mode Zero]]></ExeCaption><WindowOpenMode>0</WindowOpenMode>");
  viewer->ApplyWindowSettings();
  // Requiring the frame as well tells maximised apart from full screen, which must come only with
  // the EnterFullScreen call below.
  ASSERT_TRUE(WaitFor([&] { const XView v = ReadX(*viewer); return v.maximized && v.framed; }));
  EXPECT_EQ(ReadX(*viewer).title, "Mode Zero");
  viewer->EnterFullScreen();
  EXPECT_TRUE(WaitFor([&] { return IsFullScreen(); }))  << Describe(last);
}

// The configured size includes the frame. With extents 4,4,30,4, a 640x480 window leaves 632x446
// for the client area.
TEST_F(Viewer, ModeOneSizesTheOuterWindowThenFullScreen) {
  const XView before_v = ReadX(*viewer);
  const QRect before = before_v.outer;
  // Small enough to fit below the design-time position: the window manager
  // keeps windows on the screen.
  Load("<WindowOpenMode>1</WindowOpenMode><WindowOpenWidth>640</WindowOpenWidth>"
       "<WindowOpenHeight>480</WindowOpenHeight>");
  viewer->ApplyWindowSettings();
  ASSERT_TRUE(WaitFor([&] { return ReadX(*viewer).outer.size() == QSize(640, 480); }))
      << Describe(before_v) << " -> " << Describe(ReadX(*viewer));
  EXPECT_EQ(ReadX(*viewer).outer.topLeft(), before.topLeft()) << "the position stays: " << Describe(before_v) << " -> " << Describe(ReadX(*viewer));
  EXPECT_TRUE(ReadX(*viewer).framed);
  viewer->EnterFullScreen();
  EXPECT_TRUE(WaitFor([&] { return IsFullScreen(); })) << Describe(last);
}

TEST_F(Viewer, OtherModesGoFullScreenAndAgainFromFullScreen) {
  // Both values are neither 0 nor 1, one above and one below. The second EnterFullScreen checks
  // that the call does not toggle: a full-screen window stays so.
  for (int mode : {5, -1}) {
    Load("<WindowOpenMode>" + std::to_string(mode) + "</WindowOpenMode>");
    viewer->ApplyWindowSettings();
    EXPECT_TRUE(WaitFor([&] { return IsFullScreen(); })) << "mode " << mode;
    viewer->EnterFullScreen();
    EXPECT_TRUE(WaitFor([&] { return IsFullScreen(); })) << "again, mode " << mode;
  }
}

// Load declares the file as utf-8, yet the caption's last twelve bytes are code page 936, two for
// each character. The 23 bytes must therefore come out as 17 characters.
TEST_F(Viewer, TitleShowsCodePage936AndKeeps255Characters) {
  // "Sales Demo " and six characters in code page 936, as the authoring tool writes them.
  Load("<ExeCaption><![CDATA[Sales Demo \xD1\xDD\xCA\xBE\xCE\xC4\xB8\xE5\xB2\xA5\xB7\xC5]]></ExeCaption>");
  viewer->ApplyWindowSettings();
  EXPECT_EQ(viewer->windowTitle(), QString::fromUtf8("Sales Demo 演示文稿播放"));
  EXPECT_TRUE(WaitFor([&] { return ReadX(*viewer).title == QString::fromUtf8("Sales Demo 演示文稿播放"); }));

  // 300 characters go in and the first limit reached is the title's, at 255.
  Load("<ExeCaption>" + std::string(300, 'x') + "</ExeCaption>");
  viewer->ApplyWindowSettings();
  EXPECT_EQ(viewer->windowTitle().size(), 255);

  // Control and bidirectional characters never reach a title.
  Load("<ExeCaption><![CDATA[A\nB\x1B[2J\xE2\x80\xAE" "C]]></ExeCaption>");
  viewer->ApplyWindowSettings();
  // The newline, the escape and the bytes E2 80 AE, which are one character in UTF-8, become one
  // replacement character each. The literal above is split before the C because C is a hex digit
  // and would otherwise be read as part of the escape.
  const QString R(QChar(0xFFFD));
  EXPECT_EQ(viewer->windowTitle(), "A" + R + "B" + R + "[2J" + R + "C");
  // The application-wide title must be the cleaned one as well, not the raw caption.
  EXPECT_EQ(vantaro::ApplicationTitle(), viewer->windowTitle());
}

TEST_F(Viewer, ModeOneWithTheExtremeSizesStaysWithinOnePixelAndTheScreen) {
  Load("<WindowOpenMode>1</WindowOpenMode><WindowOpenWidth>-2147483648</WindowOpenWidth>"
       "<WindowOpenHeight>-2147483648</WindowOpenHeight>");
  // The smallest 32-bit value has to survive the parsing unchanged; limiting it is left to
  // ApplyWindowSettings.
  ASSERT_EQ(viewer->OpenWidth(), INT32_MIN);
  viewer->ApplyWindowSettings();
  // The window starts 800 wide, so a width below 100 shows that the first settings took effect.
  // The wait for more than 100 further down does the same for the second.
  ASSERT_TRUE(WaitFor([&] { return ReadX(*viewer).outer.width() < 100; })) << Describe(ReadX(*viewer));
  EXPECT_GE(viewer->width(), 1);
  Load("<WindowOpenWidth>2147483647</WindowOpenWidth><WindowOpenHeight>2147483647</WindowOpenHeight>");
  ASSERT_EQ(viewer->OpenHeight(), INT32_MAX);
  viewer->ApplyWindowSettings();
  ASSERT_TRUE(WaitFor([&] { return ReadX(*viewer).outer.width() > 100; })) << Describe(ReadX(*viewer));
  EXPECT_LE(viewer->width(), Screen().width());
  EXPECT_LE(viewer->height(), Screen().height());
}

// Leaving full screen means ending the viewer, whatever state the window is in. The work folder
// goes, while its parent "Vantaro" stays.
TEST_F(Viewer, LeaveFullScreenFromANeverFullScreenWindowStillCloses) {
  // Copied before the close, so the check afterwards does not depend on what a closed viewer still
  // reports.
  const std::string work = viewer->WorkDir();
  viewer->LeaveFullScreen();
  EXPECT_TRUE(viewer->Closed());
  EXPECT_FALSE(fs::exists(work));
  EXPECT_TRUE(fs::is_directory(tmp / "Vantaro"));
}

// One viewer serves all the cases, so it must still be open after each. The focus is taken first
// because some cases may be keys.
TEST_F(Viewer, NearMissCommandsAndMalformedCallsDoNothing) {
  ASSERT_TRUE(Focus());
  for (const vantaro::test::TCommandCase& c : vantaro::test::NearMissCommands()) {
    Send(c.kind, c.name, c.args);
    EXPECT_FALSE(viewer->Closed()) << vantaro::test::Describe(c.kind, c.name, c.args);
  }
  // Malformed calls throw, and the player control drops what its handlers
  // throw: no command runs.
  for (const char* request : {
           R"(<invoke name="OnEndApplication" returntype="xml"></invoke>)",
           R"(<invoke returntype="xml"><arguments/></invoke>)",
           R"(<call name="OnEndApplication"><arguments/></call>)",
           "OnEndApplication",
       }) {
    // The requests lack the arguments, lack the name, use another root element, and are no XML at
    // all. The catch stands in for the player control. A throw is not required; what counts is
    // that the viewer stays open.
    try {
      viewer->PlayerFlashCall(nullptr, request);
    } catch (const std::exception&) {
    }
    EXPECT_FALSE(viewer->Closed()) << request;
  }
  EXPECT_TRUE(ReadX(*viewer).framed) << "no command changed the window";
}

// Runs over the program's own command table, so a row added there is tested without a change here,
// as long as its action has a case in the switch.
TEST_F(Viewer, EveryTableCommandActsOnTheWindow) {
  using vantaro::TViewerAction;
  // Here `fresh` means open, not untouched. SetUp supplies the first window, a closing row forces
  // a Reopen, and a row after one that entered full screen starts in that full-screen window.
  bool fresh = true;
  for (const vantaro::TViewerCommand& c : vantaro::kViewerCommands) {
    const std::string what = vantaro::test::Describe(c.kind, c.name, c.args);
    if (!fresh) Reopen();
    fresh = false;
    if (c.kind == vantaro::TCommandKind::Key) {
      ASSERT_TRUE(Focus()) << what;
    }
    // Read anew for each row, before a command that may delete the folder.
    const std::string work = viewer->WorkDir();
    Send(c.kind, c.name, c.args);
    switch (c.action) {
      case TViewerAction::None:
        ADD_FAILURE() << "a row that does nothing: " << what;
        break;
      case TViewerAction::EnterFullScreen:
        EXPECT_TRUE(WaitFor([&] { return IsFullScreen(); })) << what << ": " << Describe(last);
        // The same command sent again must leave the window full screen and open.
        Send(c.kind, c.name, c.args);
        EXPECT_TRUE(WaitFor([&] { return IsFullScreen(); })) << what << " again from full screen: " << Describe(last);
        EXPECT_FALSE(viewer->Closed()) << what;
        fresh = true;
        break;
      // Both actions have the same outcome: the viewer is closed and its work folder deleted by
      // the time Send returns, so nothing is awaited.
      case TViewerAction::LeaveFullScreen:
      case TViewerAction::EndApplication:
        EXPECT_TRUE(viewer->Closed()) << what;
        EXPECT_FALSE(fs::exists(work)) << what;
        break;
    }
  }
}

// Unlike the direct LeaveFullScreen test, this one reaches full screen first and goes both ways
// through the player's command handler.
TEST_F(Viewer, LeavingFullScreenByCommandCloses) {
  viewer->PlayerFSCommand(nullptr, "fullscreen", "true");
  ASSERT_TRUE(WaitFor([&] { return IsFullScreen(); })) << Describe(last);
  viewer->PlayerFSCommand(nullptr, "fullscreen", "false");
  EXPECT_TRUE(viewer->Closed());
}

TEST_F(Viewer, ClosesOnceWhenASecondRequestArrivesDuringTheUnload) {
  const std::string work = viewer->WorkDir();
  int closeEvents = 0;
  // A second close request queued before the first: it is handled while the
  // first close pumps messages to unload the movie.
  QTimer::singleShot(0, viewer.get(), [&] {
    ++closeEvents;
    viewer->close();
  });
  viewer->close();
  // A count of 0 would mean that close() never pumped messages, and the test would then have
  // proved nothing about a nested request.
  EXPECT_EQ(closeEvents, 1) << "the second request came while the first close unloaded the movie";
  EXPECT_TRUE(viewer->Closed());
  EXPECT_EQ(viewer->Connector(), nullptr);
  EXPECT_FALSE(fs::exists(work));
  EXPECT_TRUE(fs::is_directory(tmp / "Vantaro"));
}

// PlayMovie and close() must both cope with a missing connector, and the folders must still be
// deleted.
TEST_F(Viewer, WithoutAConnectorStillClosesAndDeletesTheFolders) {
  viewer->ReplaceConnector(nullptr);  // creation stopped before the player was made
  const std::string work = viewer->WorkDir();
  viewer->PlayMovie(vantaro::AddBackslash(viewer->PreviewDir()) + "VantaroShower.swf");
  viewer->close();
  EXPECT_TRUE(viewer->Closed());
  EXPECT_FALSE(fs::exists(work));
}

TEST(ViewerRefusal, AnUnsafeWorkFolderEndsCreationWithNothingMadeAndNothingToShow) {
  const vantaro::test::TTempDir tmp{"vantaro-refusal"};
  fs::create_directory(tmp / "elsewhere");
  // The viewer builds its work folder under "Vantaro", so with a link in that place anything it
  // made or deleted would land in "elsewhere".
  fs::create_directory_symlink(tmp / "elsewhere", tmp / "Vantaro");
  const vantaro::test::TScopedEnv tmpdir{"TMPDIR", tmp.Path().c_str()};
  setenv("VANTARO_UNATTENDED", "1", 1);
  testing::internal::CaptureStderr();
  {
    // The inner scope destroys the viewer before the checks below, so they also cover its
    // destructor: it must neither remove the link nor touch the target.
    TfrmTrondal viewer;
    viewer.SetQuitOnClose(false);
    EXPECT_TRUE(viewer.LayoutRefused());
    EXPECT_EQ(viewer.State(), vantaro::TViewerState::Refused);
    EXPECT_EQ(viewer.Player(), nullptr);
    EXPECT_TRUE(viewer.WorkDir().empty());
    // A close request finds nothing to end; the program returns instead.
    viewer.RequestClose();
    EXPECT_EQ(viewer.State(), vantaro::TViewerState::Refused);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("cannot be used safely"), std::string::npos) << said;
  EXPECT_TRUE(fs::is_empty(tmp / "elsewhere")) << "something was made through the link";
  EXPECT_TRUE(fs::is_symlink(tmp / "Vantaro"));
}

// ---- the real start ---------------------------------------------------------

namespace {

// Wraps the viewer's connector and writes down when each open begins and
// ends, so nesting (an unload inside the movie's open) shows.
class TRecordingConnector : public vantaro::TFlashActiveXConnector {
 public:
  // The log is held by reference and must outlive this connector, which the viewer may keep until
  // it is destroyed.
  TRecordingConnector(std::shared_ptr<vantaro::TFlashActiveXConnector> inner, std::vector<std::string>& log)
      : FInner(std::move(inner)), FLog(log) {}
  void OpenMovie(std::string Url, bool Reopen) override {
    // An address that begins with three underscores counts as the unload; everything else counts
    // as a movie.
    const std::string what = Url.rfind("___", 0) == 0 ? "unload" : "movie";
    FLog.push_back("begin " + what);
    // The inner open can pump messages, and another OpenMovie may arrive during it. That would log
    // "begin movie", "begin unload", "end unload", "end movie", where opens in sequence have each
    // end right after its begin.
    FInner->OpenMovie(Url, Reopen);
    FLog.push_back("end " + what);
  }

 private:
  std::shared_ptr<vantaro::TFlashActiveXConnector> FInner;
  std::vector<std::string>& FLog;
};

// Counts the viewer's show events and the window states it passes through,
// as the program asks for them (not the window manager's late answers).
class TWatch : public QObject {
 public:
  int shows = 0;
  std::vector<Qt::WindowStates> states;
  bool eventFilter(QObject*, QEvent* e) override {
    // Spontaneous events come from the window system and are left out. Every path returns false,
    // so the filter observes and never swallows an event.
    if (e->spontaneous()) return false;
    if (e->type() == QEvent::Show) ++shows;
    if (e->type() == QEvent::WindowStateChange && viewer) states.push_back(viewer->windowState());
    return false;
  }
  QWidget* viewer = nullptr;
};

// libzip reads the buffer only at zip_close, when the caller's array may be gone, so it gets its
// own copy. The last argument of zip_source_buffer lets libzip release that copy with free, hence
// malloc and not new.
void AddFile(zip_t* z, const std::string& name, const QByteArray& data) {
  auto* copy = static_cast<char*>(malloc(static_cast<size_t>(data.size())));
  memcpy(copy, data.constData(), static_cast<size_t>(data.size()));
  zip_source_t* src = zip_source_buffer(z, copy, static_cast<zip_uint64_t>(data.size()), 1);
  const zip_int64_t idx = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
  ASSERT_GE(idx, 0);
  zip_set_file_compression(z, idx, ZIP_CM_STORE, 0);
}

// Tests the start itself, so SetUp leaves the window unshown and each test calls ShowFirst after
// writing a presentation.
class ViewerStart : public testing::Test {
 protected:
  void SetUp() override {
    setenv("VANTARO_UNATTENDED", "1", 1);
    viewer = std::make_unique<TfrmTrondal>();
    viewer->SetQuitOnClose(false);
    ASSERT_EQ(viewer->State(), vantaro::TViewerState::Created);
    // The wrapper goes in before ShowFirst, so the first open is already recorded. The viewer's
    // own connector lives on inside it.
    viewer->ReplaceConnector(std::make_shared<TRecordingConnector>(viewer->Connector(), opens));
    watch.viewer = viewer.get();
    viewer->installEventFilter(&watch);
  }
  void TearDown() override {
    if (viewer && !viewer->Closed()) viewer->close();
    // `opens` and `watch` are declared after the viewer and would be destroyed before it. Ending
    // the viewer here keeps the log and the filter alive for as long as it uses them.
    viewer.reset();
  }
  // The presentation the start extracts: the movie in lower case, launch
  // settings, and `padding` megabytes that make the extraction take a while.
  // `movieBytes` replace the movie's when given.
  void WritePresentation(int padding = 0, const std::string& movieName = "vantaroshower.swf",
                         const QByteArray& movieBytes = {}) {
    QFile movie(QStringLiteral(MOVIE_DIR "/colour.swf"));
    ASSERT_TRUE(movie.open(QIODevice::ReadOnly));
    int err = 0;
    // Written where the viewer expects its archive; a file already there is replaced.
    zip_t* z = zip_open(viewer->ArchivePath().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    // Empty `movieBytes` means the real movie, so an empty movie file cannot be requested this
    // way.
    AddFile(z, movieName, movieBytes.isEmpty() ? movie.readAll() : movieBytes);
    AddFile(z, "exeConfig.xml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><ExeConfig><ExeCaption>Started</ExeCaption>"
            "<WindowOpenMode>1</WindowOpenMode><WindowOpenWidth>640</WindowOpenWidth>"
            "<WindowOpenHeight>480</WindowOpenHeight></ExeConfig>");
    for (int i = 0; i < padding; ++i) {
      // One megabyte per block, so a padding of 30 adds 30 MB, stored uncompressed.
      QByteArray block(1 << 20, '\0');
      for (auto& c : block) c = static_cast<char>(std::rand());
      AddFile(z, "files/pad" + std::to_string(i) + ".bin", block);
    }
    // The archive is written out only here, so errors in writing show up here too.
    ASSERT_EQ(zip_close(z), 0);
  }
  // Calls close() once, the first time `when` holds, checked every
  // millisecond while the start runs.
  void CloseWhen(std::function<bool()> when) {
    // The timer fires only while something pumps messages, so the close always comes from inside a
    // running loop. It belongs to the viewer and goes with it.
    auto* timer = new QTimer(viewer.get());
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, viewer.get(), [this, timer, when] {
      if (!when()) return;
      // Stopped first, because close() pumps messages itself and the timer would otherwise fire
      // again during it.
      timer->stop();
      viewer->close();
    });
    timer->start();
  }
  const vantaro::test::TTempDir tmp{"vantaro-start"};
  const vantaro::test::TScopedEnv tmpdir{"TMPDIR", tmp.Path().c_str()};
  std::unique_ptr<TfrmTrondal> viewer;
  std::vector<std::string> opens;
  TWatch watch;
};

}  // namespace

TEST_F(ViewerStart, RunsTheWholeStartAndFindsTheMovieWhateverItsLetterCase) {
  WritePresentation();
  viewer->ShowFirst();
  EXPECT_EQ(viewer->State(), vantaro::TViewerState::Running);
  // Exactly one open, and no unload before the viewer is closed.
  EXPECT_EQ(opens, (std::vector<std::string>{"begin movie", "end movie"}));
  EXPECT_TRUE(viewer->Player()->CurrentMovie().contains("vantaroshower.swf")) << viewer->Player()->CurrentMovie().toStdString();
  EXPECT_EQ(viewer->windowTitle(), "Started");
  EXPECT_TRUE(viewer->isVisible());
  const std::string work = viewer->WorkDir();
  viewer->close();
  EXPECT_TRUE(viewer->Closed());
  EXPECT_FALSE(fs::exists(work));
  EXPECT_EQ(opens.back(), "end unload");
}

// A movie that is no SWF movie is not handed to the runtime, which would
// take all of it in to say no more; one message names the presentation.
TEST_F(ViewerStart, SaysWhenTheMovieIsNoMovie) {
  WritePresentation(0, "VantaroShower.swf", QByteArray(100000, '\0'));
  testing::internal::CaptureStderr();
  viewer->ShowFirst();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Cannot play \"" + viewer->UserFileName() + "\": its movie \"VantaroShower.swf\" is not a SWF movie"),
            std::string::npos)
      << said;
  EXPECT_EQ(opens, std::vector<std::string>{}) << "no movie was opened";
  EXPECT_EQ(viewer->State(), vantaro::TViewerState::Running);
}

TEST_F(ViewerStart, SaysWhenThePresentationHasNoMovie) {
  // The name only begins with the one wanted, which must not count as a match.
  WritePresentation(0, "VantaroShower.swf.bak");
  testing::internal::CaptureStderr();
  viewer->ShowFirst();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("The presentation has no movie \"VantaroShower.swf\""), std::string::npos) << said;
  EXPECT_EQ(opens, std::vector<std::string>{}) << "no movie was opened";
  EXPECT_EQ(viewer->State(), vantaro::TViewerState::Running);
  EXPECT_EQ(viewer->windowTitle(), "Started") << "the launch settings still hold";
}

TEST_F(ViewerStart, ACloseDuringTheMovieOpenWaitsForItAndTheWindowNeverShows) {
  WritePresentation();
  // The loading dialog has ended and the start is still going: the movie's
  // open is pumping messages.
  CloseWhen([this] { return viewer->State() == vantaro::TViewerState::Starting && !opens.empty(); });
  const std::string work = viewer->WorkDir();
  viewer->ShowFirst();
  // The close came after "begin movie", yet the unload starts only after "end movie": the request
  // is held back until the open has returned.
  EXPECT_EQ(opens, (std::vector<std::string>{"begin movie", "end movie", "begin unload", "end unload"}))
      << "the unload must not run inside the movie's open";
  EXPECT_TRUE(viewer->Closed());
  EXPECT_EQ(watch.shows, 0) << "the window appeared";
  EXPECT_EQ(viewer->windowTitle(), "frmTrondal") << "the launch settings were applied after the close";
  EXPECT_TRUE(viewer->Player()->CurrentMovie().isEmpty());
  EXPECT_FALSE(fs::exists(work));
  EXPECT_TRUE(fs::is_directory(tmp / "Vantaro"));
}

TEST_F(ViewerStart, ACloseDuringTheLoadingNeverShowsTheWindow) {
  // The padding keeps the loading dialog up long enough for the millisecond timer to find it.
  WritePresentation(30);
  CloseWhen([] { return qobject_cast<vantaro::TfrmLoading*>(QApplication::activeModalWidget()) != nullptr; });
  const std::string work = viewer->WorkDir();
  viewer->ShowFirst();
  EXPECT_TRUE(viewer->Closed());
  EXPECT_EQ(watch.shows, 0) << "the design-time window appeared";
  // The movie was never opened, but the shutdown still runs its unload once.
  EXPECT_EQ(opens, (std::vector<std::string>{"begin unload", "end unload"}));
  EXPECT_FALSE(fs::exists(work));
}

TEST_F(ViewerStart, CommandsQueuedAfterTheShutdownBeganDoNothing) {
  WritePresentation();
  viewer->ShowFirst();
  ASSERT_EQ(viewer->State(), vantaro::TViewerState::Running);
  ASSERT_TRUE(WaitFor([&] { return viewer->isVisible(); }));
  // Queued before the close: they run while the shutdown unloads the movie.
  QTimer::singleShot(0, viewer.get(), [this] {
    viewer->PlayerFSCommand(nullptr, "fullscreen", "true");
    viewer->ApplyWindowSettings();
    viewer->PlayerFSCommand(nullptr, "fullscreen", "false");
  });
  // ShowFirst has already shown the window, so only shows beyond this count belong to the
  // shutdown.
  const int showsBefore = watch.shows;
  watch.states.clear();
  viewer->close();
  EXPECT_TRUE(viewer->Closed());
  EXPECT_FALSE(viewer->isVisible());
  EXPECT_EQ(watch.shows, showsBefore) << "the window was shown again during the shutdown";
  // Without a recorded state the loop below would pass without checking anything.
  ASSERT_FALSE(watch.states.empty());
  for (const Qt::WindowStates s : watch.states)
    EXPECT_TRUE(s & Qt::WindowMinimized) << "left the minimised state during the shutdown: " << int(s);
  // The queued "fullscreen false" would normally close the viewer; a second unload would show that
  // it had started another shutdown.
  EXPECT_EQ(std::count(opens.begin(), opens.end(), "begin unload"), 1);
}

TEST_F(Viewer, ACloseWhileABoxIsOpenDismissesItAndDoesNotWaitForAPerson) {
  // SetUp has set the variable, so it is removed for this test only and put back at the end.
  unsetenv("VANTARO_UNATTENDED");  // the box really waits for OK
  ASSERT_FALSE(vantaro::Unattended()) << "an earlier viewer's close still holds the run unattended";
  bool boxReturned = false;
  QElapsedTimer clock;
  QTimer::singleShot(0, viewer.get(), [&] {
    vantaro::ShowException("A report nobody reads");
    boxReturned = true;
  });
  // The close request comes while the box's own loop runs.
  QTimer::singleShot(300, viewer.get(), [&] {
    clock.start();
    viewer->RequestClose();
  });
  // Nobody presses OK; this only keeps a failing run from hanging.
  QTimer::singleShot(15000, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w)) box->done(0);
  });
  // The limit lies beyond the watchdog's 15 seconds, so even a box that was not dismissed returns
  // before the wait gives up.
  ASSERT_TRUE(WaitFor([&] { return boxReturned; }, 20000));
  // The clock starts with the close request at about 300 ms. A box ended by the watchdog would
  // show some 14,700 ms, well above the limit.
  EXPECT_LT(clock.elapsed(), 5000) << "the box stayed until the watchdog pressed OK";
  EXPECT_TRUE(viewer->Closed());
  setenv("VANTARO_UNATTENDED", "1", 1);
}
