#include "app/ExeConfigReader.h"

#include <algorithm>
#include <pugixml.hpp>
#include <stdexcept>
#include <vector>

#include "base/AsciiCase.h"
#include "base/Codepage.h"
#include "base/DisplayText.h"
#include "base/FileIo.h"

namespace vantaro {

namespace {

// Depth-first, document order, the start node itself not tested.
pugi::xml_node FindNoCase(const pugi::xml_node& root, std::string_view name) {
  return root.find_node([name](const pugi::xml_node& n) {
    return n.type() == pugi::node_element && EqualsNoCase(n.name(), name);
  });
}

// The element's first character data or CDATA section, "" without one.
std::string TextOf(const pugi::xml_node& element) { return element.text().get(); }

}  // namespace

int32_t StrToIntDef(std::string_view text, int32_t def) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i == text.size()) return def;  // nothing, a bare sign or a bare prefix

  if (hex) {
    // Up to 32 bits read as the bit pattern of the signed value, so $FFFFFFFF
    // is -1; a minus sign negates that value modulo 2^32.
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
      int d = HexDigit(text[i]);
      if (d < 0 || value > 0x0FFFFFFFu) return def;
      value = value * 16u + static_cast<uint32_t>(d);
    }
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
  }

  int64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return def;
    value = value * 10 + (c - '0');
    if (value > int64_t{INT32_MAX} + 1) return def;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return def;
  return static_cast<int32_t>(value);
}

std::string KeptCaption(std::string_view bytes, size_t chars) {
  if (IsValidUtf8(bytes)) {
    // Cut after `chars` code points: the part kept is valid UTF-8 as well.
    return std::string(bytes.substr(0, Utf8PrefixBytes(bytes, chars)));
  }
  // Code page 936 takes one or two bytes a character, so the first 2 * chars
  // bytes give the same first characters as the whole.
  std::string kept(bytes.substr(0, std::min(bytes.size(), 2 * chars)));
  // Were the part kept valid UTF-8, it would read differently: one invalid
  // byte after the characters shown keeps it code page 936.
  const bool ascii = std::all_of(kept.begin(), kept.end(), [](char c) { return (c & 0x80) == 0; });
  if (!ascii && IsValidUtf8(kept)) kept += '\xFF';
  return kept;
}

void LoadExeConfig(const std::string& path, TExeConfig& cfg) {
  // A file larger than any real settings file is malformed: nothing of it
  // is read.
  const TFileBytes read = ReadRegularFile(path, kExeConfigMaxBytes);
  if (read.Result == TReadResult::Failed)
    throw std::runtime_error("Cannot open file " + Quoted(path) + ". " + ErrnoText(read.Errno));
  if (read.Result == TReadResult::TooLarge) return;
  const std::string& data = read.Bytes;

  // The authoring tool declares "utf-8" but writes the caption in its 8-bit
  // code page: take the bytes as UTF-8 without conversion or validation so
  // they reach the caption as they stand.
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(
      data.data(), data.size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
      pugi::encoding_utf8);
  // A broken document yields a partial tree whose last text may be cut short;
  // reading none of it keeps every value sound.
  if (!parsed) return;

  pugi::xml_node root = doc.document_element();
  if (!root) return;

  if (pugi::xml_node n = FindNoCase(root, "ExeCaption")) cfg.Caption = KeptCaption(TextOf(n), kCaptionChars);
  // A number that does not convert gives the element's start value.
  const TExeConfig defaults;
  if (pugi::xml_node n = FindNoCase(root, "WindowOpenMode")) cfg.OpenMode = StrToIntDef(TextOf(n), defaults.OpenMode);
  if (pugi::xml_node n = FindNoCase(root, "WindowOpenWidth"))
    cfg.OpenWidth = StrToIntDef(TextOf(n), defaults.OpenWidth);
  if (pugi::xml_node n = FindNoCase(root, "WindowOpenHeight"))
    cfg.OpenHeight = StrToIntDef(TextOf(n), defaults.OpenHeight);
}


}  // namespace vantaro
