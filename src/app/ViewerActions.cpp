#include "app/ViewerActions.h"

#include <cstddef>
#include <cstdint>

#include "base/DisplayText.h"
#include "app/ExeConfigReader.h"
#include "base/Codepage.h"
#include "player/FlashXMLParase.h"

namespace vantaro {

TViewerAction FSCommandAction(std::string_view command, std::string_view args) {
  if (command != "fullscreen") return TViewerAction::None;
  if (args == "true") return TViewerAction::EnterFullScreen;
  if (args == "false") return TViewerAction::LeaveFullScreen;
  return TViewerAction::None;
}

TViewerAction FlashCallAction(const std::string& request) {
  const TXMLParase parser(request);
  return parser.GetFunctionName() == "OnEndApplication" ? TViewerAction::EndApplication : TViewerAction::None;
}

TViewerAction KeyAction(char key) { return key == 27 ? TViewerAction::LeaveFullScreen : TViewerAction::None; }

TOpenMode OpenModeOf(int32_t mode) {
  if (mode == 0) return TOpenMode::Maximised;
  if (mode == 1) return TOpenMode::GivenSize;
  return TOpenMode::FullScreen;
}

std::string WindowTitle(std::string_view caption) {
  const std::string title = DisplayText(BytesToDisplayUtf8(caption), SIZE_MAX);
  return title.substr(0, Utf8PrefixBytes(title, kCaptionChars));
}

}  // namespace vantaro
