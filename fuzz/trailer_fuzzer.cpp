// The payload trailer reader on arbitrary program files.
#include "FuzzMain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vantaro::fuzz::TScratch scratch;
  VANTARO_FUZZ_REPORT(vantaro::fuzz::CheckTrailer({reinterpret_cast<const char*>(data), size}, scratch));
  return 0;
}
