#include "player/ConsoleLine.h"

namespace vantaro {

TConsoleLine RuntimeConsoleLine(std::string_view message) {
  TConsoleLine line;
  if (!message.starts_with("%c")) return line;
  // Level, location and text, each after a "%c".
  std::string text;
  size_t directives = 0;
  size_t at = 0;
  while (at < message.size()) {
    const size_t next = message.find("%c", at);
    if (next == std::string_view::npos) {
      text.append(message.substr(at));
      break;
    }
    text.append(message.substr(at, next - at));
    ++directives;
    at = next + 2;
  }
  // The style arguments follow, one per directive; each holds "color:".
  size_t cut = text.size();
  for (size_t i = 0; i < directives; ++i) {
    const size_t style = text.rfind(" color: ", cut - 1);
    if (style == std::string::npos || cut == 0) break;
    cut = style;
  }
  text.resize(cut);
  // Messages passed on from the log crate carry its fields after the text.
  const size_t fields = text.find(" log.target = ");
  if (fields != std::string::npos) text.resize(fields);
  if (text.starts_with("ERROR") || text.starts_with("WARN")) {
    line.Shown = true;
    line.Text = std::move(text);
  }
  return line;
}

}  // namespace vantaro
