#pragma once
// Time for tests and measurements: a stopwatch, and waiting until a
// condition holds with a bound on how long.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>

namespace vantaro::test {

// A broken-down local time as a clock function hands it over.
inline std::tm CalendarTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

class TStopwatch {
 public:
  TStopwatch() : FStart(std::chrono::steady_clock::now()) {}
  void Restart() { FStart = std::chrono::steady_clock::now(); }
  int64_t ElapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - FStart).count();
  }

 private:
  std::chrono::steady_clock::time_point FStart;
};

// Checks `done` until it holds or `timeoutMs` has passed, running `between`
// (or sleeping `pollMs`) in between; the last check comes after the time is
// up. True when `done` held.
bool WaitUntil(const std::function<bool()>& done, int64_t timeoutMs, int pollMs = 5,
               const std::function<void()>& between = {});

}  // namespace vantaro::test
