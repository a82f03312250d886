#include "base/DisplayText.h"

#include <algorithm>
#include <cstdint>

#include "base/Codepage.h"

namespace vantaro {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point starting at s[i] and its length; a malformed sequence
// yields U+FFFD for its first byte only, so the next byte starts anew.
char32_t DecodeAt(std::string_view s, size_t i, size_t& len) {
  char32_t cp;
  len = Utf8SequenceAt(s, i, cp);
  if (len > 0) return cp;
  len = 1;
  return kReplacement;
}

bool Hidden(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) ||  // controls
         cp == 0x061C || cp == 0x200E || cp == 0x200F ||  // bidirectional marks
         (cp >= 0x202A && cp <= 0x202E) ||                // embeddings and overrides
         (cp >= 0x2066 && cp <= 0x2069) ||                // isolates
         cp == 0x2028 || cp == 0x2029;                    // line and paragraph separators
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string DisplayText(std::string_view bytes, size_t maxChars) {
  std::string out;
  out.reserve(std::min(bytes.size(), maxChars * 4) + 3);
  size_t chars = 0;
  for (size_t i = 0; i < bytes.size();) {
    if (chars == maxChars) {
      out += "\xE2\x80\xA6";  // …
      break;
    }
    size_t len;
    const char32_t cp = DecodeAt(bytes, i, len);
    AppendUtf8(out, Hidden(cp) ? kReplacement : cp);
    i += len;
    ++chars;
  }
  return out;
}

size_t Utf8PrefixBytes(std::string_view utf8, size_t chars) {
  // A character starts at every byte that is no continuation byte.
  size_t end = 0;
  for (size_t n = 0; end < utf8.size() && n < chars; ++n) {
    ++end;
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
  }
  return end;
}

}  // namespace vantaro
