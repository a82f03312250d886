// The launch settings reader and its number conversion.
#include "FuzzMain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vantaro::fuzz::TScratch scratch;
  VANTARO_FUZZ_REPORT(vantaro::fuzz::CheckSettings({reinterpret_cast<const char*>(data), size}, scratch));
  return 0;
}
