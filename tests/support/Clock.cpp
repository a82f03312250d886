/*
 * Polls a condition against a steady-clock stopwatch, sleeping after each unfinished round even
 * when `between` has run.
 */
#include "Clock.h"

#include <thread>

namespace vantaro::test {

bool WaitUntil(const std::function<bool()>& done, int64_t timeoutMs, int pollMs,
               const std::function<void()>& between) {
  const TStopwatch clock;
  while (!done()) {
    if (clock.ElapsedMs() > timeoutMs) return done();
    if (between) between();
    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
  }
  return true;
}

}  // namespace vantaro::test
