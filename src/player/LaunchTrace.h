#pragma once
// Launch stages for the benchmarks: with VANTARO_TRACE=1 in the
// environment, TraceStage prints "[trace] MS STAGE" on stderr, MS being
// milliseconds of the real-time clock (comparable across processes).
// Without it, nothing is printed.
#include <string_view>

namespace vantaro {

bool LaunchTraceWanted();
void TraceStage(std::string_view stage);

}  // namespace vantaro
