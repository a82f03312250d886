/*
 * Prints time-stamped stage lines on stderr while tracing is on.
 */
#include "player/LaunchTrace.h"

#include <time.h>

#include <cstdio>

#include "base/Switches.h"

namespace vantaro {

bool LaunchTraceWanted() {
  // Asked once, at the first call; the answer then holds for the whole process.
  static const bool wanted = SwitchOn(TSwitch::Trace);
  return wanted;
}

void TraceStage(std::string_view stage) {
  if (!LaunchTraceWanted()) return;
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // The precision bounds the print, as a string_view need not end in NUL.
  std::fprintf(stderr, "[trace] %.1f %.*s\n", ts.tv_sec * 1e3 + ts.tv_nsec / 1e6, static_cast<int>(stage.size()),
               stage.data());
}

}  // namespace vantaro
