#pragma once
// One libFuzzer entry over a check of FuzzChecks.h: a failed check aborts,
// so libFuzzer keeps the input as a crash.
#include <cstdio>
#include <cstdlib>

#include "FuzzChecks.h"

#define VANTARO_FUZZ_REPORT(result)                              \
  do {                                                           \
    const std::string r_ = (result);                             \
    if (!r_.empty()) {                                           \
      std::fprintf(stderr, "CHECK FAILED: %s\n", r_.c_str());    \
      std::abort();                                              \
    }                                                            \
  } while (0)
