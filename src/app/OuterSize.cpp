/*
 * Takes the frame parts off an outer extent and clamps the rest.
 */
#include "app/OuterSize.h"

#include <algorithm>

namespace vantaro {

int32_t ClientExtent(int32_t outer, int32_t before, int32_t after, int32_t limit) {
  const int64_t client = int64_t{outer} - before - after;
  // A limit below 1 becomes 1, so the next clamp's bounds stay in order.
  const int64_t most = std::clamp<int64_t>(limit, 1, kMaxWindowExtent);
  return static_cast<int32_t>(std::clamp<int64_t>(client, 1, most));
}

}  // namespace vantaro
