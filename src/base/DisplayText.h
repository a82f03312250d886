#pragma once
// Text that comes from outside (archive entry names, launch settings,
// system error texts) made fit to be shown in a box, a label or a title.
#include <cstddef>
#include <string>
#include <string_view>

namespace vantaro {

// Enough for any message of ours with a long path or entry name in it.
inline constexpr size_t kDisplayTextChars = 1000;

// Valid UTF-8 on one line: every byte that is not part of a well-formed UTF-8
// sequence, every control character (C0, DEL, C1), the bidirectional marks,
// embeddings, overrides and isolates, and the line and paragraph separators
// become U+FFFD. Text longer than maxChars characters keeps the first
// maxChars, followed by "…".
std::string DisplayText(std::string_view bytes, size_t maxChars = kDisplayTextChars);

// The bytes that the first `chars` characters of valid UTF-8 take.
size_t Utf8PrefixBytes(std::string_view utf8, size_t chars);

}  // namespace vantaro
