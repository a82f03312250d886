#include "app/CloseSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vantaro {

namespace {
int gPipe[2] = {-1, -1};

extern "C" void OnCloseSignal(int) {
  const int saved = errno;
  const char b = 1;
  [[maybe_unused]] ssize_t r = write(gPipe[1], &b, 1);
  errno = saved;
}
}  // namespace

TCloseSignals::TCloseSignals(std::function<void()> onClose, QObject* parent)
    : QObject(parent), FOnClose(std::move(onClose)) {
  if (gPipe[0] < 0 && pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  FNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, &TCloseSignals::Drain);
  struct sigaction sa = {};
  sa.sa_handler = OnCloseSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

TCloseSignals::~TCloseSignals() {
  struct sigaction sa = {};
  sa.sa_handler = SIG_DFL;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

void TCloseSignals::Drain() {
  char buf[64];
  while (read(gPipe[0], buf, sizeof buf) > 0) {
  }
  if (FOnClose) FOnClose();
}

}  // namespace vantaro
