// player_figures: how long the player control takes to its first movie
// frame (fresh, in a control created ahead, a second movie in the same
// page) and the PSS of the process tree while a movie plays. Figures, not
// checks; needs an X display. Exits 1 when a movie does not show in time.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Clock.h"
#include "QtWait.h"
#include "TempDir.h"
#include "payload/WorkFolders.h"
#include "player/FlashPlayerControl.h"
#include "player/PlayerRuntime.h"

using namespace vantaro;

namespace {

// Limits each single wait, not the whole run: main makes several waits in a row, so a slow but
// successful run can take longer than this.
constexpr int kWaitMs = 20000;
const QRgb kColourMovie = 0x22AA44;

// Reads the first word of each line and skips the rest until the word is exactly "Pss:", so longer
// keys that merely start with Pss do not match. A process that has ended by then, or whose file
// cannot be read, counts as 0.
long PssKb(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == "Pss:") {
      in >> value;
      return value;
    }
    in.ignore(1 << 20, '\n');
  }
  return 0;
}

// The process and all its descendants.
std::vector<int> ProcessTree(int root) {
  std::vector<int> tree{root};
  // The vector is both result and work list: children appended here are visited later in the same
  // loop. It goes by index because push_back may move the elements. Every step scans /proc afresh.
  for (size_t i = 0; i < tree.size(); ++i) {
    for (const auto& entry : QDir("/proc").entryList(QDir::Dirs)) {
      bool numeric = false;
      const int pid = entry.toInt(&numeric);
      if (!numeric) continue;
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      std::getline(stat, line);
      // The command name may itself hold ")" or spaces, so the split is at the last one: "12 (a)
      // b) S 7" leaves "S 7", state S and parent 7. A process that vanished gives an empty line
      // and is skipped.
      const size_t close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      std::string state;
      int ppid = 0;
      rest >> state >> ppid;
      if (ppid == tree[i]) tree.push_back(pid);
    }
  }
  return tree;
}

// Compares channel by channel and ignores alpha. For 0x22AA44 it accepts red 24 to 44, green 160
// to 180 and blue 58 to 78.
bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 10 && std::abs(qGreen(a) - qGreen(b)) <= 10 &&
         std::abs(qBlue(a) - qBlue(b)) <= 10;
}

// A control configured as the viewer configures it, counting the movie's
// "tick" commands.
struct TControl {
  explicit TControl(QWidget* parent) : Control(new TFlashPlayerControl(parent)) {
    Control->SetWMode("direct");
    Control->SetAlign(alClient);
    Control->SetStandartMenu(false);
    Control->SetAllowFullscreen(true);
    // The callback holds this struct's address, so a TControl must not be copied or moved while
    // its control can still send commands.
    Control->OnFSCommand = [this](TFlashPlayerControl*, const QString& command, const QString&) {
      Ticks += command == "tick";
    };
  }
  bool Shown() const {
    return test::WaitFor([&] { return Control->ReadyState() == TFlashPlayerControl::rsComplete; }, kWaitMs);
  }
  // The centre of the control as the X server shows it.
  QRgb CentrePixel() const {
    const QPoint origin = Control->mapToGlobal(QPoint(0, 0));
    // Window 0 is the whole screen, so the grab holds whatever is displayed there, including
    // anything that covers the control.
    const QPixmap shot =
        Control->screen()->grabWindow(0, origin.x(), origin.y(), Control->width(), Control->height());
    return shot.toImage().pixel(shot.width() / 2, shot.height() / 2) & 0xFFFFFF;
  }
  bool ShowsColour(QRgb colour) const {
    return test::WaitFor([&] { return Near(CentrePixel(), colour); }, kWaitMs);
  }
  // Whether the page has warmed up its runtime.
  bool Warm() const {
    // The answer arrives asynchronously, perhaps after the wait below has given up, so the
    // callback shares ownership of the pair. Its first half says that an answer came, its second
    // holds the answer.
    auto result = std::make_shared<std::pair<bool, bool>>();
    Control->View()->page()->runJavaScript("vantaroHost.state().warm",
                                           [result](const QVariant& v) { *result = {true, v.toBool()}; });
    return test::WaitFor([&] { return result->first; }, 10000) && result->second;
  }

  TFlashPlayerControl* Control;  // owned by its parent
  int Ticks = 0;
};

int Fail(const char* what) {
  std::fprintf(stderr, "player_figures: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("VANTARO_UNATTENDED", "1", 1);
  const TRuntimeDir runtimeDir;
  PreparePlayerRuntime();
  QApplication app(argc, argv);

  const test::TTempDir dir("vantaro-figures");
  const std::string colour = (dir / "colour.swf").string(), ticker = (dir / "ticker.swf").string();
  if (!QFile::copy(QStringLiteral(MOVIE_DIR "/colour.swf"), QString::fromStdString(colour)) ||
      !QFile::copy(QStringLiteral(MOVIE_DIR "/ticker.swf"), QString::fromStdString(ticker)))
    return Fail("the test movies are missing");

  QWidget window;
  window.resize(480, 360);
  window.show();

  // Started before the control exists, so the first movie's figures include creating the control
  // and its page.
  test::TStopwatch clock;
  TControl first(&window);
  first.Control->SetMovie(colour);
  if (!first.Shown()) return Fail("the first movie did not show");
  const int64_t firstFrame = clock.ElapsedMs();
  if (!first.ShowsColour(kColourMovie)) return Fail("the first movie's colour did not appear");
  const int64_t firstPixel = clock.ElapsedMs();

  clock.Restart();
  first.Control->SetMovie(ticker);
  // ReadyState already reached rsComplete with the first movie, so the second is recognised by the
  // count of movies shown.
  if (!test::WaitFor([&] { return first.Control->MoviesShown() == 2; }, kWaitMs))
    return Fail("the second movie did not show");
  const int64_t secondFrame = clock.ElapsedMs();
  // Three ticks show that the movie is really running before memory is measured. The measurement
  // also comes before the second control is created, so it covers one player page.
  if (!test::WaitFor([&] { return first.Ticks >= 3; }, kWaitMs)) return Fail("the second movie did not tick");
  test::Pump(2000);
  long total = 0;
  std::string detail;
  for (int pid : ProcessTree(static_cast<int>(::getpid()))) {
    const long kb = PssKb(pid);
    total += kb;
    // Each share is rounded down, so the list can add up to less than the total: 1500 and 1600 kB
    // print as 1MB each, but total 3 MB.
    detail += " " + std::to_string(pid) + ":" + std::to_string(kb / 1024) + "MB";
  }

  // A control created ahead, as the viewer does during start-up.
  TControl ahead(&window);
  // PageReady is tested first, so the script runs only once the page is ready.
  if (!test::WaitFor([&] { return ahead.Control->PageReady() && ahead.Warm(); }, kWaitMs))
    return Fail("the control created ahead did not warm up");
  // Restarted only after warm-up: this figure leaves out creating the control and loading its
  // page, unlike the first movie's.
  clock.Restart();
  ahead.Control->SetMovie(colour);
  if (!ahead.Shown()) return Fail("the movie in the control created ahead did not show");
  const int64_t warmFrame = clock.ElapsedMs();

  std::printf("first movie: readyState 4 after %lld ms, movie colour on screen after %lld ms\n",
              static_cast<long long>(firstFrame), static_cast<long long>(firstPixel));
  std::printf("first movie in a control created ahead: readyState 4 after %lld ms\n",
              static_cast<long long>(warmFrame));
  std::printf("second movie in the same page: readyState 4 after %lld ms\n", static_cast<long long>(secondFrame));
  std::printf("PSS of the process tree while a movie plays: %ld MB (%s )\n", total / 1024, detail.c_str());
  return 0;
}
