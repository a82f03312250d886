/*
 * Turns the name bytes stored in an archive into path components, and names in general into text
 * fit for messages. Extraction paths are decoded to UTF-8 first and split second, and the split
 * returns a verdict next to the components. Components are left in the result only with the
 * verdict Ok. Nothing here keeps state between calls.
 */
#include "payload/ZipNames.h"

#include <cstdint>

#include "base/DisplayText.h"
#include "base/Codepage.h"
#include "base/FileIo.h"

namespace vantaro {

std::string DecodeEntryName(std::string_view raw) {
  // Decoding comes before splitting: a GBK trail byte may be 0x5C ("\").
  return BytesToDisplayUtf8(raw);
}

TEntryPath SplitEntryPath(std::string_view name) {
  TEntryPath out;
  auto isSep = [](char c) { return c == '/' || c == '\\'; };
  if (!name.empty() && isSep(name.back())) out.IsFolder = true;
  if (!name.empty() && isSep(name.front())) {
    out.Verdict = TEntryPathVerdict::Absolute;
    return out;
  }
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    out.Verdict = TEntryPathVerdict::DriveLetter;
    return out;
  }
  size_t i = 0;
  // The bound includes the size itself, so a trailing separator yields one last empty component,
  // which is dropped: "a/b/" gives "a" and "b".
  while (i <= name.size()) {
    size_t j = i;
    while (j < name.size() && !isSep(name[j])) ++j;
    const std::string_view comp = name.substr(i, j - i);
    if (comp == "..") {
      out.Verdict = TEntryPathVerdict::DotDot;
      out.Components.clear();
      return out;
    }
    if (!comp.empty() && comp != ".") out.Components.emplace_back(comp);
    i = j + 1;
  }
  if (out.Components.empty()) out.Verdict = TEntryPathVerdict::Empty;
  return out;
}

// Cleaning comes first because the cut relies on valid UTF-8, and quoting last so that the cut
// cannot remove a quote.
std::string QuotedName(std::string_view name) { return Quoted(ShortenedName(DisplayText(name, SIZE_MAX))); }

std::string ShortenedName(std::string_view s, size_t max) {
  if (s.size() <= max) return std::string(s);
  auto isTrail = [&](size_t i) { return (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; };
  // With 300 bytes and a max of 240, head is 160 and tail 220, so 160 + 3 + 80 = 243 bytes remain.
  // A cut inside a character then moves outwards, which drops that character whole.
  size_t head = max * 2 / 3, tail = s.size() - (max - head);
  while (head > 0 && isTrail(head)) --head;
  while (tail < s.size() && isTrail(tail)) ++tail;
  return std::string(s.substr(0, head)) + "..." + std::string(s.substr(tail));
}

std::string EscapedName(std::string_view raw) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < raw.size();) {
    const auto c = static_cast<unsigned char>(raw[i]);
    char32_t cp;
    const size_t len = Utf8SequenceAt(raw, i, cp);
    // The backslash is escaped as well, as "\x5C"; otherwise a stored "\x41" could not be told
    // from an escaped byte.
    const bool plain = c >= 0x20 && c != 0x7F && c != '\\';
    if (len == 1 && plain) {
      out += raw[i++];
    } else if (len > 1) {
      out.append(raw.substr(i, len));
      i += len;
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
      ++i;
    }
  }
  return out;
}

}  // namespace vantaro
