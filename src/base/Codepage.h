#pragma once
// Text from the authoring side arrives as raw bytes: UTF-8 where it can be,
// otherwise the Chinese code page 936 (GBK).
#include <string>
#include <string_view>

namespace vantaro {

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at
// bytes[i], its code point in `cp`; 0 when none starts there (a stray or
// missing continuation byte, an overlong form, a surrogate, past U+10FFFF).
size_t Utf8SequenceAt(std::string_view bytes, size_t i, char32_t& cp);

bool IsValidUtf8(std::string_view bytes);

// GBK bytes to UTF-8; bytes that do not decode become U+FFFD.
std::string Cp936ToUtf8(std::string_view bytes);

// Valid UTF-8 stays as it is; anything else is read as code page 936.
std::string BytesToDisplayUtf8(std::string_view bytes);

// The value of an ASCII hexadecimal digit (either case); -1 for any other byte.
int HexDigit(char c);

}  // namespace vantaro
