// The player's URL scheme: which file a requested path may open.
#include "FuzzMain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vantaro::fuzz::TScratch scratch;
  static vantaro::fuzz::TServedTree tree(scratch);
  VANTARO_FUZZ_REPORT(vantaro::fuzz::CheckServedPath({reinterpret_cast<const char*>(data), size}, tree));
  return 0;
}
