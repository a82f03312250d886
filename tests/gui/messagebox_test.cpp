// Message boxes with text from outside: plain text only, no control
// characters, and during an extraction one box for the first problem and
// one summary at the end, while the worker goes on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Env.h"
#include "Files.h"
#include "RawZip.h"
#include "TempDir.h"
#include "app/ErrorBox.h"
#include "payload/UfrmLoading.h"

namespace fs = std::filesystem;
using namespace vantaro;

// Readable failures.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const QString kRichName = QStringLiteral("../<img src=\"/dev/zero\">");

// What a box showed.
struct TSeen {
  QString objectName, caption, text;
  Qt::TextFormat format = Qt::AutoText;       // the box's
  Qt::TextFormat labelFormat = Qt::AutoText;  // the label that shows the text
};

// Boxes shown while it lives are answered: each is recorded and closed once
// hold() returns false for it (called with the number of boxes seen so far).
class TBoxWatcher {
 public:
  explicit TBoxWatcher(std::function<bool(int)> hold = [](int) { return false; }) : FHold(std::move(hold)) {
    FTimer.setInterval(20);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start();
  }
  std::vector<TSeen> seen;

 private:
  void Poll() {
    // Any modal box on the screen, whichever way it was shown.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    EXPECT_TRUE(OpenMessageBoxes().contains(box)) << "shown through ShowMessageBox";
    if (box != FLast) {
      FLast = box;
      TSeen s{box->objectName(), box->windowTitle(), box->text(), box->textFormat(), Qt::AutoText};
      if (auto* label = box->findChild<QLabel*>("qt_msgbox_label")) s.labelFormat = label->textFormat();
      seen.push_back(s);
    }
    if (!FHold(static_cast<int>(seen.size()))) box->accept();
  }
  std::function<bool(int)> FHold;
  QTimer FTimer;
  QMessageBox* FLast = nullptr;
};

// Standard error into a file for the length of a test.
class TStderrCapture {
 public:
  TStderrCapture() : FPath(FDir / "stderr") {
    std::fflush(stderr);
    FSaved = dup(2);
    const int fd = open(FPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  ~TStderrCapture() { Restore(); }
  std::string Text() {
    Restore();
    std::ifstream in(FPath);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  void Restore() {
    if (FSaved < 0) return;
    std::fflush(stderr);
    dup2(FSaved, 2);
    close(FSaved);
    FSaved = -1;
  }
  const test::TTempDir FDir{"vantaro-stderr"};
  const fs::path FPath;
  int FSaved = -1;
};

}  // namespace

TEST(MessageBoxes, OutsideTextIsShownLiterallyWithoutControlCharacters) {
  test::TScopedEnv attended("VANTARO_UNATTENDED", nullptr);  // boxes really show
  TBoxWatcher watcher;
  const QString saved = ApplicationTitle();
  SetApplicationTitle(QString::fromUtf8("<b>Title</b>\n\xE2\x80\xAE" "evil"));
  const QString message = QString::fromUtf8("Cannot open file \"x/") + kRichName +
                          QString::fromUtf8("<a href=\"file:///etc/passwd\">y</a>\x1B[2J\xE2\x80\xAE\"");
  GuardHandler([&] { throw std::runtime_error(message.toStdString()); });
  SetApplicationTitle(saved);

  ASSERT_EQ(watcher.seen.size(), 1u);
  const TSeen& box = watcher.seen[0];
  EXPECT_EQ(box.objectName, "ErrorBox");
  EXPECT_EQ(box.format, Qt::PlainText);
  EXPECT_EQ(box.labelFormat, Qt::PlainText);
  const QString R(QChar(0xFFFD));
  EXPECT_EQ(box.text, "Cannot open file \"x/" + kRichName + "<a href=\"file:///etc/passwd\">y</a>" + R + "[2J" + R + "\"");
  EXPECT_EQ(box.caption, "<b>Title</b>" + R + R + "evil");
}

namespace {

// `good` files of 200 KB, and refused entries: one with a name that looks
// like markup first, then `refused` more that climb out of the target.
void MakeHostileArchive(const fs::path& out, int good, int refused) {
  std::string data(200000, '\0');
  for (size_t k = 0; k < data.size(); ++k) data[k] = static_cast<char>(k * 7919 >> 3);
  testzip::TZipFiles files = {{kRichName.toStdString(), data.substr(0, 10)}};
  for (int i = 0; i < good; ++i) files.push_back({"files/f" + std::to_string(i) + ".bin", data});
  for (int i = 0; i < refused; ++i) files.push_back({"../evil" + std::to_string(i), data.substr(0, 10)});
  ASSERT_TRUE(test::WriteFile(out, testzip::LibzipArchive(files)));
}

}  // namespace

TEST(MessageBoxes, ExtractionShowsTheFirstProblemAndOneSummaryWhileTheWorkerGoesOn) {
  const test::TTempDir t("vantaro-gui");
  fs::create_directories(t / "Preview");
  constexpr int kGood = 30, kRefused = 60;
  MakeHostileArchive(t / "Data.zip", kGood, kRefused);
  test::TScopedEnv attended("VANTARO_UNATTENDED", nullptr);  // boxes really show
  TStderrCapture err;
  TfrmLoading d(TExtractionPaths{(t / "Data.zip").string(), t.Path().string(), (t / "Preview").string(), {}});
  // The first box stays open until the worker has finished everything.
  bool workerDoneWithBoxOpen = false;
  TBoxWatcher watcher([&](int boxes) {
    if (boxes != 1) return false;
    if (d.Worker() && d.Worker()->isRunning()) return true;
    workerDoneWithBoxOpen = true;
    return false;
  });
  QTimer::singleShot(120000, &d, [&d] { d.done(99); });
  EXPECT_EQ(d.exec(), 1);
  d.WaitForWorker();
  const std::string log = err.Text();

  EXPECT_TRUE(workerDoneWithBoxOpen) << "the worker finished while the first box was open";
  ASSERT_EQ(watcher.seen.size(), 2u);
  for (const TSeen& box : watcher.seen) {
    EXPECT_EQ(box.format, Qt::PlainText);
    EXPECT_EQ(box.labelFormat, Qt::PlainText);
    EXPECT_EQ(box.caption, "Loading...");
  }
  EXPECT_TRUE(watcher.seen[0].text.contains(kRichName)) << watcher.seen[0].text.toStdString();
  const QString summary = watcher.seen[1].text;
  EXPECT_TRUE(summary.startsWith(QString("%1 more entries were skipped; the first was ").arg(kRefused)))
      << summary.toStdString();
  EXPECT_TRUE(summary.contains("evil0")) << summary.toStdString();
  EXPECT_FALSE(summary.contains("evil1")) << summary.toStdString();

  // Every message went to standard error.
  size_t lines = 0;
  for (size_t at = log.find("Loading...: "); at != std::string::npos; at = log.find("Loading...: ", at + 1)) ++lines;
  EXPECT_EQ(lines, static_cast<size_t>(kRefused + 1)) << log;
  // The good files were written, nothing left the target.
  for (int i = 0; i < kGood; ++i)
    EXPECT_EQ(fs::file_size(t / "Preview/files" / ("f" + std::to_string(i) + ".bin")), 200000u);
  EXPECT_FALSE(fs::exists(t / "evil0"));
}

TEST(MessageBoxes, SummaryWording) {
  EXPECT_EQ(TfrmLoading::SkippedSummary(2000, "X"), "2000 more entries were skipped; the first was X");
  EXPECT_EQ(TfrmLoading::SkippedSummary(1, "X"), "1 more entry was skipped; it was X");
}
