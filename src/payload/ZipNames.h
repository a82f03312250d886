#pragma once
// How a stored entry name becomes a path under the extraction target.
#include <string>
#include <string_view>
#include <vector>

namespace vantaro {

// The name's bytes as libzip hands them over raw (already replaced by the
// Unicode Path field's UTF-8 when that field is valid), read as every text
// from the authoring side is (BytesToDisplayUtf8).
std::string DecodeEntryName(std::string_view raw);

enum class TEntryPathVerdict {
  Ok,
  Empty,        // nothing but separators and "."
  Absolute,     // starts with a separator
  DriveLetter,  // "C:..." in front
  DotDot,       // a ".." component anywhere
};

struct TEntryPath {
  TEntryPathVerdict Verdict = TEntryPathVerdict::Ok;
  std::vector<std::string> Components;  // folders, then the file (if any)
  bool IsFolder = false;                // the name ends with a separator
};

// Splits a decoded (UTF-8) name at "/" and "\", drops empty and "."
// components, and judges whether it stays inside the target. The check is
// by components, so a file called "..x" is fine and "a/../b" is not.
TEntryPath SplitEntryPath(std::string_view utf8Name);

// At most about `max` bytes of UTF-8 text: a longer one keeps its start and
// its end, joined by "...", cut between characters.
std::string ShortenedName(std::string_view utf8, size_t max = 240);

// A name or path for a message, in quotes: made fit for display
// (DisplayText: no control characters, valid UTF-8), and short enough for
// one line.
std::string QuotedName(std::string_view name);

// Stored name bytes for a message, reversibly: valid UTF-8 stays, and every
// other byte, control characters and "\" among them, becomes "\xNN".
std::string EscapedName(std::string_view raw);

}  // namespace vantaro
