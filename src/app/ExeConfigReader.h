#pragma once
// The launch settings file (ExeConfig.xml) reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantaro {

// Settings files above this size are malformed.
inline constexpr size_t kExeConfigMaxBytes = 1 << 20;
// The characters of the caption that a title shows.
inline constexpr size_t kCaptionChars = 255;

// The launch values: the viewer's start values, and what an element whose
// number does not convert gives.
struct TExeConfig {
  std::string Caption = "demo";  // the file's bytes, cut after what is shown
  int32_t OpenMode = 1;
  int32_t OpenWidth = 800;
  int32_t OpenHeight = 600;
};

// Leading spaces, an optional "+" or "-", then decimal digits within the
// 32-bit signed range, or hexadecimal digits after "$", "0x" or "0X" (up to
// 32 bits taken as the bit pattern: "$FFFFFFFF" is -1; a "-" negates modulo
// 2^32). Anything else, trailing characters included, gives def.
int32_t StrToIntDef(std::string_view text, int32_t def);

// The caption's bytes as they stand, cut after the first `chars` characters
// they show (as UTF-8 when valid, else as code page 936, the way titles read
// them), so that a huge caption is not kept.
std::string KeptCaption(std::string_view bytes, size_t chars);

// Reads the four values into cfg; a missing element keeps its value. Element
// names are matched without regard to ASCII case anywhere below the root
// element, first match in document order. The caption's bytes are taken as
// they stand, valid UTF-8 or not, up to its first 255 characters
// (KeptCaption). A document that does not parse completely, or a file larger
// than kExeConfigMaxBytes, changes nothing. Throws std::runtime_error naming the file when it cannot
// be opened or read, before any field changes.
void LoadExeConfig(const std::string& path, TExeConfig& cfg);

}  // namespace vantaro
