#pragma once
// Window sizes from the launch settings, which may hold any 32-bit value.
#include <cstdint>

namespace vantaro {

// The largest width or height an X window can have.
inline constexpr int32_t kMaxWindowExtent = 32767;

// The client extent that gives an outer extent `outer` between frame parts
// `before` and `after`, without overflow, kept within 1..limit (the screen's
// extent: a larger window shows nothing more and can exhaust the renderer)
// and never above kMaxWindowExtent.
int32_t ClientExtent(int32_t outer, int32_t before, int32_t after, int32_t limit);

}  // namespace vantaro
