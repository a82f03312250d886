#include "app/CloseSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vantaro {

namespace {
int gPipe[2] = {-1, -1};
volatile sig_atomic_t gArrived = 0;

extern "C" void OnCloseSignal(int) {
  const int saved = errno;
  gArrived = 1;
  const char b = 1;
  [[maybe_unused]] ssize_t r = write(gPipe[1], &b, 1);
  errno = saved;
}
}  // namespace

void CatchCloseSignals() {
  if (gPipe[0] < 0 && pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction sa = {};
  sa.sa_handler = OnCloseSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  // The handlers stay until the process ends: a signal during the last
  // clean-up only writes to the pipe.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

bool CloseSignalArrived() { return gArrived != 0; }

TCloseSignals::TCloseSignals(std::function<void()> onClose, QObject* parent)
    : QObject(parent), FOnClose(std::move(onClose)) {
  // Again: whatever was set up meanwhile must not have taken the signals over.
  CatchCloseSignals();
  if (gPipe[0] < 0) return;
  FNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, &TCloseSignals::Drain);
}

namespace {
// Empties the pipe; true when a request was waiting in it.
bool TakeRequests() {
  char buf[64];
  bool any = false;
  while (gPipe[0] >= 0 && read(gPipe[0], buf, sizeof buf) > 0) any = true;
  return any;
}
}  // namespace

void TCloseSignals::Poll() {
  if (TakeRequests() && FOnClose) FOnClose();
}

void TCloseSignals::Drain() {
  TakeRequests();
  if (FOnClose) FOnClose();
}

}  // namespace vantaro
