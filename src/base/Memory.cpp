#include "base/Memory.h"

#include <cstdlib>  // says which C library this is

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vantaro {

void MapLargeBlocksApart() {
#if defined(__GLIBC__)
  // Setting the limit also stops its rise.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

}  // namespace vantaro
