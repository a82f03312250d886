// Archive entry names: decoding (UTF-8 / code page 936) and confinement.
#include "FuzzMain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VANTARO_FUZZ_REPORT(vantaro::fuzz::CheckEntryName({reinterpret_cast<const char*>(data), size}));
  return 0;
}
