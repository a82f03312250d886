// The viewer's window modes and title in a real window under a window
// manager, read back from the X server.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "app/ErrorBox.h"
#include "app/UTrondal.h"

namespace fs = std::filesystem;
using vantaro::TfrmTrondal;

namespace {

QString Run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(10000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

struct XView {
  QRect outer;  // frame included
  bool framed = false;
  bool maximized = false;
  QString title;
};

XView ReadX(const QWidget& w) {
  XView v;
  const QString id = QString::number(w.winId());
  const QString info = Run("xwininfo", {"-id", id});
  auto field = [&](const QString& name) {
    const int at = info.indexOf(name);
    return at < 0 ? 0 : info.mid(at + name.size()).section('\n', 0, 0).trimmed().toInt();
  };
  int l = 0, r = 0, t = 0, b = 0;
  const QString ext = Run("xprop", {"-id", id, "_NET_FRAME_EXTENTS"});
  if (ext.contains('=')) {
    const QStringList p = ext.section('=', 1).trimmed().split(',');
    if (p.size() == 4) l = p[0].toInt(), r = p[1].toInt(), t = p[2].toInt(), b = p[3].toInt();
  }
  v.framed = l + r + t + b > 0;
  v.outer = QRect(field("Absolute upper-left X:") - l, field("Absolute upper-left Y:") - t,
                  field("Width:") + l + r, field("Height:") + t + b);
  const QString state = Run("xprop", {"-id", id, "_NET_WM_STATE"});
  v.maximized = state.contains("_NET_WM_STATE_MAXIMIZED_VERT") && state.contains("_NET_WM_STATE_MAXIMIZED_HORZ");
  v.title = Run("xprop", {"-id", id, "-notype", "_NET_WM_NAME"}).section('"', 1, -2);
  return v;
}

// Lets the window manager catch up until the X server shows what we expect.
bool WaitFor(const std::function<bool()>& ok, int ms = 8000) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents();
    if (ok()) return true;
    QThread::msleep(50);
  }
  return ok();
}

std::string Describe(const XView& v) {
  return QString("outer %1,%2 %3x%4 framed %5 maximized %6")
      .arg(v.outer.x()).arg(v.outer.y()).arg(v.outer.width()).arg(v.outer.height())
      .arg(v.framed).arg(v.maximized).toStdString();
}

class Viewer : public testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "vantaro-viewer-XXXXXX").string();
    tmp = mkdtemp(t.data());
    setenv("TMPDIR", tmp.c_str(), 1);
    setenv("VANTARO_UNATTENDED", "1", 1);
    // This test program carries no trailer: creation reports it and goes on.
    viewer = std::make_unique<TfrmTrondal>();
    viewer->FQuitOnClose = false;
    viewer->show();
    ASSERT_TRUE(WaitFor([&] { return ReadX(*viewer).framed; })) << "the window manager never framed the window";
    // Qt may still correct the first placement once it knows the frame.
    QRect seen;
    WaitFor([&] {
      const QRect now = ReadX(*viewer).outer;
      const bool same = now == seen;
      seen = now;
      QThread::msleep(300);
      return same;
    });
  }
  void TearDown() override {
    if (!viewer->Closed()) viewer->close();
    viewer.reset();
    unsetenv("TMPDIR");
    fs::remove_all(tmp);
  }
  QRect Screen() const { return QGuiApplication::primaryScreen()->geometry(); }
  bool IsFullScreen() {
    const XView v = ReadX(*viewer);
    last = v;
    return v.outer == Screen() && !v.framed;
  }
  XView last;
  fs::path tmp;
  std::unique_ptr<TfrmTrondal> viewer;
};

}  // namespace

TEST_F(Viewer, StartsInItsDesignTimeState) {
  EXPECT_EQ(viewer->windowTitle(), "frmTrondal");
  EXPECT_EQ(viewer->FCaption, "demo");
  EXPECT_EQ(viewer->FOpenMode, 1);
  EXPECT_EQ(viewer->FOpenWidth, 800);
  EXPECT_EQ(viewer->FOpenHeight, 600);
  EXPECT_EQ(viewer->FWorkDir, (tmp / "Vantaro/ExePreview").string());
  EXPECT_EQ(viewer->FPreviewDir, (tmp / "Vantaro/ExePreview/Preview").string());
  EXPECT_TRUE(fs::is_directory(viewer->FPreviewDir));
  EXPECT_NE(viewer->FPlayer, nullptr);
  EXPECT_NE(viewer->FConnector, nullptr);
}

TEST_F(Viewer, ModeZeroMaximisesThenFullScreen) {
  viewer->FCaption = "Mode Zero";
  viewer->FOpenMode = 0;
  viewer->ApplyWindowSettings();
  ASSERT_TRUE(WaitFor([&] { const XView v = ReadX(*viewer); return v.maximized && v.framed; }));
  EXPECT_EQ(ReadX(*viewer).title, "Mode Zero");
  viewer->EnterFullScreen();
  EXPECT_TRUE(WaitFor([&] { return IsFullScreen(); }))  << Describe(last);
}

TEST_F(Viewer, ModeOneSizesTheOuterWindowThenFullScreen) {
  const XView before_v = ReadX(*viewer);
  const QRect before = before_v.outer;
  viewer->FOpenMode = 1;
  // Small enough to fit below the design-time position: the window manager
  // keeps windows on the screen.
  viewer->FOpenWidth = 640;
  viewer->FOpenHeight = 480;
  viewer->ApplyWindowSettings();
  ASSERT_TRUE(WaitFor([&] { return ReadX(*viewer).outer.size() == QSize(640, 480); }))
      << Describe(before_v) << " -> " << Describe(ReadX(*viewer));
  EXPECT_EQ(ReadX(*viewer).outer.topLeft(), before.topLeft()) << "the position stays: " << Describe(before_v) << " -> " << Describe(ReadX(*viewer));
  EXPECT_TRUE(ReadX(*viewer).framed);
  viewer->EnterFullScreen();
  EXPECT_TRUE(WaitFor([&] { return IsFullScreen(); })) << Describe(last);
}

TEST_F(Viewer, OtherModesGoFullScreenAndAgainFromFullScreen) {
  for (int mode : {5, -1}) {
    viewer->FOpenMode = mode;
    viewer->ApplyWindowSettings();
    EXPECT_TRUE(WaitFor([&] { return IsFullScreen(); })) << "mode " << mode;
    viewer->EnterFullScreen();
    EXPECT_TRUE(WaitFor([&] { return IsFullScreen(); })) << "again, mode " << mode;
  }
}

TEST_F(Viewer, TitleShowsCodePage936AndKeeps255Characters) {
  // "Sales Demo " and six characters in code page 936, as the authoring tool writes them.
  viewer->FCaption = "Sales Demo \xD1\xDD\xCA\xBE\xCE\xC4\xB8\xE5\xB2\xA5\xB7\xC5";
  viewer->ApplyWindowSettings();
  EXPECT_EQ(viewer->windowTitle(), QString::fromUtf8("Sales Demo 演示文稿播放"));
  EXPECT_TRUE(WaitFor([&] { return ReadX(*viewer).title == QString::fromUtf8("Sales Demo 演示文稿播放"); }));

  viewer->FCaption = std::string(300, 'x');
  viewer->ApplyWindowSettings();
  EXPECT_EQ(viewer->windowTitle().size(), 255);

  // Control and bidirectional characters never reach a title.
  viewer->FCaption = "A\nB\x1B[2J\xE2\x80\xAE" "C";
  viewer->ApplyWindowSettings();
  const QString R(QChar(0xFFFD));
  EXPECT_EQ(viewer->windowTitle(), "A" + R + "B" + R + "[2J" + R + "C");
  EXPECT_EQ(vantaro::ApplicationTitle(), viewer->windowTitle());
}

TEST_F(Viewer, ModeOneWithTheExtremeSizesStaysWithinOnePixelAndTheScreen) {
  viewer->FOpenMode = 1;
  viewer->FOpenWidth = INT32_MIN;
  viewer->FOpenHeight = INT32_MIN;
  viewer->ApplyWindowSettings();
  ASSERT_TRUE(WaitFor([&] { return ReadX(*viewer).outer.width() < 100; })) << Describe(ReadX(*viewer));
  EXPECT_GE(viewer->width(), 1);
  viewer->FOpenWidth = INT32_MAX;
  viewer->FOpenHeight = INT32_MAX;
  viewer->ApplyWindowSettings();
  ASSERT_TRUE(WaitFor([&] { return ReadX(*viewer).outer.width() > 100; })) << Describe(ReadX(*viewer));
  EXPECT_LE(viewer->width(), Screen().width());
  EXPECT_LE(viewer->height(), Screen().height());
}

TEST_F(Viewer, LeaveFullScreenFromANeverFullScreenWindowStillCloses) {
  const std::string work = viewer->FWorkDir;
  viewer->LeaveFullScreen();
  EXPECT_TRUE(viewer->Closed());
  EXPECT_FALSE(fs::exists(work));
  EXPECT_TRUE(fs::is_directory(tmp / "Vantaro"));
}

TEST_F(Viewer, OnlyTheExactFullScreenCommandsAct) {
  struct Case {
    const char* command;
    const char* args;
  };
  // None of these is "fullscreen" "true" or "false" to the letter.
  for (const Case& c : {Case{"FullScreen", "true"}, Case{"fullscreen", "TRUE"}, Case{"fullscreen", "1"},
                        Case{"fullscreen", ""}, Case{"quit", ""}, Case{"fullscreen ", "false"},
                        Case{"fullscreen", "False"}}) {
    viewer->PlayerFSCommand(nullptr, c.command, c.args);
    EXPECT_FALSE(viewer->Closed()) << c.command << " " << c.args;
  }
  EXPECT_TRUE(ReadX(*viewer).framed) << "no command changed the window";

  viewer->PlayerFSCommand(nullptr, "fullscreen", "true");
  EXPECT_TRUE(WaitFor([&] { return IsFullScreen(); })) << Describe(last);
  viewer->PlayerFSCommand(nullptr, "fullscreen", "true");
  EXPECT_TRUE(WaitFor([&] { return IsFullScreen(); })) << "again from full screen: " << Describe(last);
  viewer->PlayerFSCommand(nullptr, "fullscreen", "false");
  EXPECT_TRUE(viewer->Closed());
}

TEST_F(Viewer, OnlyACompleteOnEndApplicationRequestCloses) {
  // Requests that run no command; malformed ones throw, and the player
  // control drops what its handlers throw.
  for (const char* request : {
           R"(<invoke name="onEndApplication" returntype="xml"><arguments/></invoke>)",
           R"(<invoke name="OnEndApplication " returntype="xml"><arguments/></invoke>)",
           R"(<invoke name="Other" returntype="xml"><arguments><string>x</string></arguments></invoke>)",
           R"(<invoke name="OnEndApplication" returntype="xml"></invoke>)",
           R"(<invoke returntype="xml"><arguments/></invoke>)",
           R"(<call name="OnEndApplication"><arguments/></call>)",
           "OnEndApplication",
       }) {
    try {
      viewer->PlayerFlashCall(nullptr, request);
    } catch (const std::exception&) {
    }
    EXPECT_FALSE(viewer->Closed()) << request;
  }
  const std::string work = viewer->FWorkDir;
  viewer->PlayerFlashCall(
      nullptr, R"(<invoke name="OnEndApplication" returntype="xml"><arguments><string>bye</string><number>1</number></arguments></invoke>)");
  EXPECT_TRUE(viewer->Closed());
  EXPECT_FALSE(fs::exists(work));
}

TEST_F(Viewer, ClosesOnceWhenASecondRequestArrivesDuringTheUnload) {
  const std::string work = viewer->FWorkDir;
  int closeEvents = 0;
  // A second close request queued before the first: it is handled while the
  // first close pumps messages to unload the movie.
  QTimer::singleShot(0, viewer.get(), [&] {
    ++closeEvents;
    viewer->close();
  });
  viewer->close();
  EXPECT_EQ(closeEvents, 1) << "the second request came while the first close unloaded the movie";
  EXPECT_TRUE(viewer->Closed());
  EXPECT_EQ(viewer->FConnector, nullptr);
  EXPECT_FALSE(fs::exists(work));
  EXPECT_TRUE(fs::is_directory(tmp / "Vantaro"));
}

TEST_F(Viewer, WithoutAConnectorStillClosesAndDeletesTheFolders) {
  viewer->FConnector.reset();  // as when creation stopped before the player was made
  const std::string work = viewer->FWorkDir;
  viewer->PlayMovie(vantaro::AddBackslash(viewer->FPreviewDir) + "VantaroShower.swf");
  viewer->close();
  EXPECT_TRUE(viewer->Closed());
  EXPECT_FALSE(fs::exists(work));
}
