#include "player/MovieTextStyles.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace vantaro {

namespace {

uint32_t Le32(std::string_view s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + size_t(i)]);
  return v;
}

bool Contains(std::string_view lowered, std::string_view needle) {
  return std::search(lowered.begin(), lowered.end(), std::boyer_moore_horspool_searcher(needle.begin(), needle.end())) !=
         lowered.end();
}

// Calls visit(code, data) for each top-level tag; stops at End or at a tag
// that runs past the body.
template <typename F>
void ForEachTag(std::string_view body, F visit) {
  if (body.empty()) return;
  const size_t bits = static_cast<unsigned char>(body[0]) >> 3;
  size_t at = (5 + 4 * bits + 7) / 8 + 4;
  while (at + 2 <= body.size()) {
    const unsigned head = static_cast<unsigned char>(body[at]) | (static_cast<unsigned char>(body[at + 1]) << 8);
    at += 2;
    const unsigned code = head >> 6;
    size_t length = head & 0x3F;
    if (length == 0x3F) {
      if (at + 4 > body.size()) return;
      length = Le32(body, at);
      at += 4;
    }
    if (code == 0 || length > body.size() - at) return;
    visit(code, body.substr(at, length));
    at += length;
  }
}

// A reader of an AS3 bytecode block; reads past the end set Bad.
struct TAbcReader {
  std::string_view Data;
  size_t At = 0;
  bool Bad = false;

  uint8_t U8() {
    if (At >= Data.size()) {
      Bad = true;
      return 0;
    }
    return uint8_t(Data[At++]);
  }
  uint32_t U30() {
    uint32_t v = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      const uint8_t b = U8();
      v |= uint32_t(b & 0x7F) << shift;
      if (!(b & 0x80)) break;
    }
    return v;
  }
  void Skip(size_t n) {
    if (n > Data.size() - std::min(At, Data.size())) Bad = true;
    At = Bad ? Data.size() : At + n;
  }
};

// The most arguments any "new TextFormat(...)" in a bytecode block passes
// (0 for none): the multinames that name TextFormat, then every
// construct-property instruction on one of them. The instructions are
// looked for byte by byte, not decoded.
uint32_t TextFormatArguments(std::string_view abc) {
  TAbcReader r{abc};
  r.Skip(4);  // minor and major version
  for (uint32_t n = r.U30(); n > 1 && !r.Bad; --n) r.U30();  // ints
  for (uint32_t n = r.U30(); n > 1 && !r.Bad; --n) r.U30();  // uints
  if (uint32_t n = r.U30(); n > 1) r.Skip(size_t(n - 1) * 8);  // doubles
  std::set<uint32_t> textFormat;  // string indices of "TextFormat"
  const uint32_t strings = r.U30();
  for (uint32_t i = 1; i < strings && !r.Bad; ++i) {
    const uint32_t size = r.U30();
    if (r.At + size <= abc.size() && abc.substr(r.At, size) == "TextFormat") textFormat.insert(i);
    r.Skip(size);
  }
  for (uint32_t n = r.U30(); n > 1 && !r.Bad; --n) {  // namespaces
    r.U8();
    r.U30();
  }
  for (uint32_t n = r.U30(); n > 1 && !r.Bad; --n)  // namespace sets
    for (uint32_t k = r.U30(); k > 0 && !r.Bad; --k) r.U30();
  std::set<uint32_t> names;  // multinames of "TextFormat"
  const uint32_t multinames = r.U30();
  for (uint32_t i = 1; i < multinames && !r.Bad; ++i) {
    uint32_t name = 0;
    switch (r.U8()) {
      case 0x07: case 0x0D:  // QName
        r.U30();
        name = r.U30();
        break;
      case 0x0F: case 0x10:  // RTQName
        name = r.U30();
        break;
      case 0x11: case 0x12:  // RTQNameL
        break;
      case 0x09: case 0x0E:  // Multiname
        name = r.U30();
        r.U30();
        break;
      case 0x1B: case 0x1C:  // MultinameL
        r.U30();
        break;
      case 0x1D:  // TypeName
        r.U30();
        for (uint32_t k = r.U30(); k > 0 && !r.Bad; --k) r.U30();
        break;
      default:
        r.Bad = true;
    }
    if (textFormat.count(name)) names.insert(i);
  }
  if (r.Bad || names.empty()) return 0;
  uint32_t most = 0;
  for (size_t at = r.At; at < abc.size(); ++at) {
    if (uint8_t(abc[at]) != 0x4A) continue;  // constructprop
    TAbcReader op{abc, at + 1};
    const uint32_t name = op.U30();
    const uint32_t arguments = op.U30();
    if (!op.Bad && names.count(name) && arguments <= 13) most = std::max(most, arguments);
  }
  return most;
}

}  // namespace

TTextStyles TextStylesIn(std::string_view body) {
  TTextStyles styles;
  std::string lowered(body);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
  styles.Bold = Contains(lowered, "bold") || Contains(lowered, "<b>") || Contains(lowered, "<b ");
  styles.Italic = Contains(lowered, "italic") || Contains(lowered, "<i>") || Contains(lowered, "<i ");

  bool as3 = false;
  ForEachTag(body, [&](unsigned code, std::string_view data) {
    auto flag = [&](size_t at, unsigned bold, unsigned italic) {
      if (at >= data.size()) return;
      styles.Bold |= (uint8_t(data[at]) & bold) != 0;
      styles.Italic |= (uint8_t(data[at]) & italic) != 0;
    };
    switch (code) {
      case 48: case 75: case 91:  // DefineFont2, DefineFont3, DefineFont4
        flag(2, 1, 2);
        break;
      case 13: case 62:  // DefineFontInfo, DefineFontInfo2: after the name
        if (data.size() > 2) flag(3 + uint8_t(data[2]), 2, 4);
        break;
      case 72: case 82: {  // DoABC without and with flags and name
        as3 = true;
        size_t at = 0;
        if (code == 82) {
          at = data.find('\0', 4);
          at = at == std::string_view::npos ? data.size() : at + 1;
        }
        const uint32_t arguments = TextFormatArguments(data.substr(std::min(at, data.size())));
        styles.Bold |= arguments >= 4;    // font, size, colour, bold
        styles.Italic |= arguments >= 5;  // ..., italic
        break;
      }
      default:
        break;
    }
  });
  // AS1/2 code builds its arguments on a stack: any text format may set both.
  if (!as3 && Contains(lowered, "textformat")) styles.Bold = styles.Italic = true;
  return styles;
}

}  // namespace vantaro
