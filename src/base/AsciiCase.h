#pragma once
// Names in archives, settings files and movies compare without regard to
// ASCII letter case; every other byte stands as it is (no locale).
#include <string>
#include <string_view>

namespace vantaro {

constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLowered(std::string_view s);

bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace vantaro
