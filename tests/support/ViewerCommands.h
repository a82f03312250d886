#pragma once
// The viewer's commands as tests send them: every row of kViewerCommands,
// and the near misses that must do nothing (other letter case, spaces, a
// trailing NUL, neighbouring keys, other names).
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "app/ViewerActions.h"

namespace vantaro::test {

struct TCommandCase {
  TCommandKind kind;
  std::string name, args;
};

// A well-formed ExternalInterface request for the function `name`.
inline std::string InvokeRequest(std::string_view name, std::string_view arguments = "") {
  return "<invoke name=\"" + std::string(name) + "\" returntype=\"xml\"><arguments>" + std::string(arguments) +
         "</arguments></invoke>";
}

// `s` changed just enough to no longer match exactly.
inline std::vector<std::string> Misspellings(std::string_view s) {
  std::vector<std::string> out;
  std::string upper(s), flipped(s);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper != s) out.push_back(upper);
  if (!flipped.empty() && std::isalpha(static_cast<unsigned char>(flipped[0]))) {
    flipped[0] ^= 0x20;  // the other letter case in ASCII
    out.push_back(flipped);
  }
  out.push_back(" " + std::string(s));
  out.push_back(std::string(s) + " ");
  out.push_back(std::string(s) + '\0');
  if (!s.empty()) out.push_back(std::string(s.substr(0, s.size() - 1)));
  return out;
}

// Commands that do nothing: a fixed list, and every table row misspelt in
// its name or (for fscommands) its arguments.
inline std::vector<TCommandCase> NearMissCommands() {
  using K = TCommandKind;
  std::vector<TCommandCase> out = {
      {K::FSCommand, "FullScreen", "true"},
      {K::FSCommand, "fullscreen", "TRUE"},
      {K::FSCommand, "fullscreen", "False"},
      {K::FSCommand, "fullscreen", "1"},
      {K::FSCommand, "fullscreen", "0"},
      {K::FSCommand, "fullscreen", ""},
      {K::FSCommand, "", "true"},
      {K::FSCommand, "quit", ""},
      {K::FSCommand, "allowscale", "false"},
      {K::FSCommand, "true", "fullscreen"},
      {K::FlashCall, "Other", ""},
      {K::FlashCall, "", ""},
      {K::FlashCall, "fullscreen", ""},
      {K::Key, "q", ""},
      {K::Key, "Q", ""},
      {K::Key, " ", ""},
      {K::Key, "\r", ""},
      {K::Key, std::string(1, '\0'), ""},
      {K::Key, "\x7F", ""},
  };
  for (const TViewerCommand& c : kViewerCommands) {
    if (c.kind == K::Key) {
      // The neighbouring character codes.
      for (int d : {-1, 1}) out.push_back({K::Key, std::string(1, static_cast<char>(c.name[0] + d)), ""});
      continue;
    }
    for (const std::string& name : Misspellings(c.name)) {
      // XML cannot carry a NUL: such a call is malformed, not a near miss.
      if (c.kind == K::FlashCall && name.find('\0') != std::string::npos) continue;
      out.push_back({c.kind, name, std::string(c.args)});
    }
    if (c.kind == K::FSCommand)
      for (const std::string& args : Misspellings(c.args)) out.push_back({c.kind, std::string(c.name), args});
  }
  return out;
}

// `s` quoted, with other than printable characters as \<code>.
inline std::string Quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s)
    out += std::isprint(static_cast<unsigned char>(c)) ? std::string(1, c) : "\\" + std::to_string(int(c));
  return out + "\"";
}

// fscommand "fullscreen" "true" and the like, for failure messages.
inline std::string Describe(TCommandKind kind, std::string_view name, std::string_view args) {
  const char* what = kind == TCommandKind::FSCommand ? "fscommand" : kind == TCommandKind::FlashCall ? "call" : "key";
  return std::string(what) + " " + Quoted(name) + " " + Quoted(args);
}

}  // namespace vantaro::test
