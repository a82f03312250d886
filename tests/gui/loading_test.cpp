// The loading dialog in a real window: layout, extraction through the
// worker, the completion hand-over and a close from outside.
#include <gtest/gtest.h>


#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Files.h"
#include "QtWait.h"
#include "RawZip.h"
#include "TempDir.h"
#include "payload/UfrmLoading.h"

namespace fs = std::filesystem;
namespace test = vantaro::test;
namespace testzip = vantaro::testzip;
using vantaro::TExtractionPaths;
using vantaro::TfrmLoading;

namespace {

// An archive of `files` stored entries of `size` random (incompressible) bytes each.
void MakeArchive(const fs::path& out, int files, size_t size) {
  testzip::TZipFiles entries;
  for (int i = 0; i < files; ++i)
    entries.push_back({"files/extfiles/f" + std::to_string(i) + ".bin", test::RandomBytes(size, 7 + i)});
  // A fatal assertion leaves just this helper, which is why it returns void. The calling test goes
  // on after a failed write and fails at its own checks.
  ASSERT_TRUE(test::WriteFile(out, testzip::LibzipArchive(entries, true)));
}

// Blocks for up to ten seconds. A tool that cannot be started yields an empty string, so callers
// have to look for the text they need before they trust that something is absent.
QString RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(10000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// A modal loop that never ends would hang the suite: end it with a result
// the tests never expect.
void Watchdog(TfrmLoading& d) {
  // With the dialog as the timer's context, the timer dies with it, so the lambda cannot reach a
  // destroyed dialog when a test ends within the 60 seconds.
  QTimer::singleShot(60000, &d, [&d] { d.done(99); });
}

}  // namespace

TEST(LoadingDialog, LooksAsDesigned) {
  TfrmLoading d(TExtractionPaths{});
  // Cleared before show(), because this test looks at the layout alone and its paths are empty.
  d.FStartWorkerOnShow = false;
  d.show();
  EXPECT_EQ(d.windowTitle(), "Loading...");
  auto* caption = d.findChild<QLabel*>("caption");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text(), "Loading...");
  EXPECT_TRUE(caption->isVisible());
  EXPECT_EQ(d.client->size(), QSize(454, 81));
  // QRect::bottom() is y + height - 1. An 81 pixel client area at y = 30 in a dialog 111 high ends
  // at 110, which is height() - 1.
  EXPECT_EQ(d.client->geometry().bottom(), d.height() - 1) << "the title sits above the client area";
  EXPECT_EQ(d.minimumSize(), d.maximumSize());
  EXPECT_EQ(d.lb1->text(), "Loading...");
  EXPECT_EQ(d.lb1->pos(), QPoint(178, 53));
  // Lower bounds rather than exact sizes, since the label may grow with the font that is really
  // used.
  EXPECT_GE(d.lb1->width(), 56);
  EXPECT_GE(d.lb1->height(), 16);
  EXPECT_EQ(d.pbLoad->geometry(), QRect(21, 21, 405, 25));
  EXPECT_EQ(d.pbLoad->minimum(), 0);
  EXPECT_EQ(d.pbLoad->maximum(), 100);
  EXPECT_EQ(d.pbLoad->value(), 0);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Two pixels of slack absorb the integer rounding of the two centres.
  EXPECT_LE(std::abs(d.geometry().center().x() - screen.center().x()), 2);
  d.done(1);
}

// What the window manager offers for the dialog, read from the X server: no
// close action (so no close button and no window menu entry that closes).
TEST(LoadingDialog, WindowManagerOffersNoWayToCloseIt) {
  TfrmLoading d(TExtractionPaths{});
  d.FStartWorkerOnShow = false;
  d.show();
  const QString id = QString::number(d.winId());
  QString actions;
  // The window manager sets this property some time after show(), so xprop is asked again until
  // its answer holds a "=". For a property that is not set it prints a line without one.
  test::WaitFor(
      [&] {
        actions = RunTool("xprop", {"-id", id, "_NET_WM_ALLOWED_ACTIONS"});
        return actions.contains('=');
      },
      5000, 50);
  // Without this check an empty answer would pass the four expectations below.
  ASSERT_TRUE(actions.contains('=')) << "the window manager never managed the dialog: " << actions.toStdString();
  EXPECT_FALSE(actions.contains("_NET_WM_ACTION_CLOSE")) << actions.toStdString();
  EXPECT_FALSE(actions.contains("_NET_WM_ACTION_MINIMIZE")) << actions.toStdString();
  EXPECT_FALSE(actions.contains("_NET_WM_ACTION_MAXIMIZE")) << actions.toStdString();
  EXPECT_FALSE(actions.contains("_NET_WM_ACTION_RESIZE")) << actions.toStdString();
  // Takes what follows the "=", for instance " 0, 0, 0, 0", and removes the blanks, which gives
  // "0,0,0,0".
  EXPECT_EQ(RunTool("xprop", {"-id", id, "_NET_FRAME_EXTENTS"}).section('=', 1).simplified().remove(' '), "0,0,0,0")
      << "no frame with buttons";
  d.done(1);
}

// The label shows its whole text in whatever font stands in for Tahoma.
TEST(LoadingDialog, LabelFitsItsTextInTheSubstitutedFont) {
  QStringList families = QFontDatabase::families();
  // The machine's choice first, then a few others, the widest last.
  families.prepend(QString());
  // Sorts by the width of the label's text and leaves the empty name in front, which stands for no
  // substitution.
  std::sort(families.begin() + 1, families.end(), [](const QString& a, const QString& b) {
    return QFontMetrics(QFont(a, 13)).horizontalAdvance("Loading...") <
           QFontMetrics(QFont(b, 13)).horizontalAdvance("Loading...");
  });
  QStringList tried;
  // Samples the sorted names at even steps. With 43 names the step is 10 and the indexes are 0,
  // 10, 20, 30 and 40; the last name is added below. The lower limit of 1 keeps the step from
  // being 0 with fewer than four names, which would never end.
  for (qsizetype i = 0; i < families.size(); i += std::max<qsizetype>(1, families.size() / 4)) tried << families[i];
  if (families.size() > 1) tried << families.back();
  for (const QString& family : tried) {
    if (!family.isEmpty()) QFont::insertSubstitution("Tahoma", family);
    {
      // The inner block destroys the dialog before the substitution is removed, so it keeps one
      // font for its whole life.
      TfrmLoading d(TExtractionPaths{});
      d.FStartWorkerOnShow = false;
      d.show();
      const QFontMetrics fm = d.lb1->fontMetrics();
      const QString shown = QFontInfo(d.lb1->font()).family();
      const QRect box = d.lb1->contentsRect();
      EXPECT_LE(fm.horizontalAdvance(d.lb1->text()), box.width()) << shown.toStdString();
      EXPECT_LE(fm.height(), box.height()) << shown.toStdString();
      EXPECT_LE(d.lb1->geometry().right(), d.client->width() - 1) << shown.toStdString();
      d.done(1);
    }
    QFont::removeSubstitutions("Tahoma");
  }
}

TEST(LoadingDialog, ExtractsAndEndsWithOneWhileTheBarRises) {
  const test::TTempDir t("vantaro-gui");
  fs::create_directories(t / "Preview");
  MakeArchive(t / "Data.zip", 20, 300000);
  TfrmLoading d(TExtractionPaths{(t / "Data.zip").string(), t.Path().string(), (t / "Preview").string(), {}});
  std::vector<int> bar;
  // Connected before exec() so that the first step is seen. The signal comes when the value
  // changes, so the list holds the bar's real movements.
  QObject::connect(d.pbLoad, &QProgressBar::valueChanged, [&](int v) { bar.push_back(v); });
  Watchdog(d);
  ASSERT_EQ(d.exec(), 1);
  d.WaitForWorker();
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(fs::file_size(t / "Preview/files/extfiles" / ("f" + std::to_string(i) + ".bin")), 300000u);
  ASSERT_FALSE(bar.empty());
  EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
  EXPECT_EQ(bar.back(), 100);
  EXPECT_LE(*std::max_element(bar.begin(), bar.end()), 100);
  EXPECT_GT(bar.size(), 5u) << "the bar moves during the extraction, not only at its end";
}

TEST(LoadingDialog, CompletionBeforeTheLoopStartsStillEndsItWithOne) {
  TfrmLoading d(TExtractionPaths{});
  d.FStartWorkerOnShow = false;
  // The join makes sure the completion was reported before exec() starts. If it were lost for want
  // of a running loop, the watchdog would end the dialog with 99.
  std::thread([&d] { d.WorkDone(nullptr); }).join();
  Watchdog(d);
  EXPECT_EQ(d.exec(), 1);
}

TEST(LoadingDialog, MissingArchiveStillEndsWithOne) {
  const test::TTempDir t("vantaro-gui");
  fs::create_directories(t / "Preview");
  // No Data.zip was written here, so the worker finds nothing to open, and the result must still
  // be 1.
  TfrmLoading d(TExtractionPaths{(t / "Data.zip").string(), t.Path().string(), (t / "Preview").string(), {}});
  Watchdog(d);
  EXPECT_EQ(d.exec(), 1);
  EXPECT_TRUE(fs::is_empty(t / "Preview"));
}

TEST(LoadingDialog, CloseFromOutsideStopsTheWorker) {
  const test::TTempDir t("vantaro-gui");
  fs::create_directories(t / "Preview");
  MakeArchive(t / "Data.zip", 400, 200000);
  TfrmLoading d(TExtractionPaths{(t / "Data.zip").string(), t.Path().string(), (t / "Preview").string(), {}});
  bool closed = false;
  QObject::connect(d.pbLoad, &QProgressBar::valueChanged, [&](int v) {
    // Waits for the first progress above 0 so that the worker is really extracting; the flag keeps
    // later values from closing the dialog again.
    if (v > 0 && !closed) {
      closed = true;
      d.close();
    }
  });
  Watchdog(d);
  // A close from outside gives 2, which sets it apart from the 1 of a completed run and the
  // watchdog's 99.
  EXPECT_EQ(d.exec(), 2);
  d.WaitForWorker();
  ASSERT_TRUE(!d.Worker() || !d.Worker()->isRunning());
  // It stopped early: most of the archive was never written.
  size_t written = 0;
  for (auto& e : fs::recursive_directory_iterator(t / "Preview"))
    if (e.is_regular_file()) ++written;
  EXPECT_LT(written, 400u);
}
