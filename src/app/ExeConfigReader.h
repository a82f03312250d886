#pragma once
// The launch settings file (ExeConfig.xml) reader.
#include <cstdint>
#include <string>
#include <string_view>

namespace vantaro {

struct TExeConfig {
  std::string Caption = "demo";  // the file's bytes, unchanged
  int32_t OpenMode = 1;
  int32_t OpenWidth = 800;
  int32_t OpenHeight = 600;
};

// Decimal with optional leading spaces and sign, "$" or "0x" hexadecimal,
// 32-bit range; anything else gives def.
int32_t StrToIntDef(std::string_view text, int32_t def);

// Reads the four values into cfg; a missing element keeps its value. Throws
// std::runtime_error naming the file when it cannot be opened, before any
// field changes.
void LoadExeConfig(const std::string& path, TExeConfig& cfg);

// The entry of `dir` whose name equals `name` without regard to ASCII letter
// case (the exact name first); "" when there is none.
std::string FindFileNoCase(const std::string& dir, const std::string& name);

}  // namespace vantaro
