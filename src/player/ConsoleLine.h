#pragma once
// The runtime logs through the page's console with styling directives:
//   "%cERROR%c core/src/x.rs:12%c Text color: red; background: #444 ..."
// (the message with its style arguments appended). This reads such a line.
#include <string>
#include <string_view>

namespace vantaro {

struct TConsoleLine {
  bool Shown = false;  // an error or a warning of the runtime
  std::string Text;    // "ERROR core/src/x.rs:12 Text", without styling
};

TConsoleLine RuntimeConsoleLine(std::string_view message);

}  // namespace vantaro
