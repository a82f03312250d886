#pragma once
// Waiting in tests that run a Qt event loop: events keep flowing meanwhile.
#include <QCoreApplication>

#include "Clock.h"

namespace vantaro::test {

inline void ProcessEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }

// Lets events flow until `done` holds or `timeoutMs` has passed.
inline bool WaitFor(const std::function<bool()>& done, int64_t timeoutMs, int pollMs = 5) {
  return WaitUntil(done, timeoutMs, pollMs, ProcessEvents);
}

// Lets events flow for a while, for checks that something does NOT happen.
inline void Pump(int64_t ms) { WaitUntil([] { return false; }, ms, 5, ProcessEvents); }

}  // namespace vantaro::test
