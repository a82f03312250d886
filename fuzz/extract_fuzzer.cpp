// Whole-archive extraction into a folder: nothing may land outside it.
#include "FuzzMain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vantaro::fuzz::TScratch scratch;
  VANTARO_FUZZ_REPORT(vantaro::fuzz::CheckExtract({reinterpret_cast<const char*>(data), size}, scratch));
  return 0;
}
