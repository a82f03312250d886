// The player-code piece read as a runtime bundle.
#include "FuzzMain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VANTARO_FUZZ_REPORT(vantaro::fuzz::CheckPlayerCode({reinterpret_cast<const char*>(data), size}));
  return 0;
}
