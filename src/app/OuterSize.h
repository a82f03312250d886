#pragma once
// Window sizes from the launch settings, which may hold any 32-bit value.
#include <cstdint>

namespace vantaro {

// The largest width or height an X window can have.
inline constexpr int32_t kMaxWindowExtent = 32767;

// The client extent that gives an outer extent `outer` between frame parts
// `before` and `after`, without overflow, kept within 1..kMaxWindowExtent.
int32_t ClientExtent(int32_t outer, int32_t before = 0, int32_t after = 0);

}  // namespace vantaro
