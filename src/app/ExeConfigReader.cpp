#include "app/ExeConfigReader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>
#include <vector>

#include "app/DisplayText.h"
#include "payload/Codepage.h"

namespace vantaro {

namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

[[noreturn]] void ThrowOpenError(const std::string& path, int err) {
  throw std::runtime_error("Cannot open file \"" + path + "\". " + std::strerror(err));
}

// The whole file as bytes, or nullopt when it holds more than maxBytes.
// Errors name the file; nothing else has happened yet.
std::optional<std::string> ReadWholeFile(const std::string& path, size_t maxBytes) {
  // O_NONBLOCK: a FIFO planted under the name must not hang the viewer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) ThrowOpenError(path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    ThrowOpenError(path, err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    ThrowOpenError(path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  }
  if (static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    return std::nullopt;
  }
  // The size is checked again while reading: the file may grow meanwhile.
  std::string data;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      if (data.size() + static_cast<size_t>(n) > maxBytes) {
        ::close(fd);
        return std::nullopt;
      }
      data.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      int err = errno;
      ::close(fd);
      ThrowOpenError(path, err);
    }
  }
  ::close(fd);
  return data;
}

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
  const std::optional<std::string> data = ReadWholeFile(path, kExeConfigMaxBytes);
  if (!data) return;

  // The authoring tool declares "utf-8" but writes the caption in its 8-bit
  // code page: take the bytes as UTF-8 without conversion or validation so
  // they reach the caption as they stand.
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(
      data->data(), data->size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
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

std::string FindFileNoCase(const std::string& dir, const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return "";
  const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";

  // Only regular files count: a link could point anywhere outside the folder.
  auto isRegular = [](const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  };

  if (isRegular(prefix + name)) return prefix + name;

  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return "";
  std::vector<std::string> matches;
  while (dirent* e = ::readdir(d)) {
    if (EqualsNoCase(e->d_name, name)) matches.emplace_back(e->d_name);
  }
  ::closedir(d);
  // readdir's order is arbitrary; the smallest name keeps the choice stable.
  std::sort(matches.begin(), matches.end());
  for (const std::string& m : matches)
    if (isRegular(prefix + m)) return prefix + m;
  return "";
}

}  // namespace vantaro
