/*
 * Folds and compares byte strings one byte at a time.
 */
#include "base/AsciiCase.h"

#include <algorithm>

namespace vantaro {

std::string AsciiLowered(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), AsciiLower);
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // Passing both ends makes strings of different lengths unequal.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

}  // namespace vantaro
