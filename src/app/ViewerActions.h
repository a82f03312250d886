#pragma once
// What the viewer does on the movie's commands, on its keys and for its
// launch settings, decided from plain values; the window carries it out.
#include <cstdint>
#include <string>
#include <string_view>

namespace vantaro {

enum class TViewerAction { None, EnterFullScreen, LeaveFullScreen, EndApplication };

// fscommand: "fullscreen" with "true" enters full screen, with "false"
// leaves it (which ends the program). Only these exact, case-sensitive
// pairs act.
TViewerAction FSCommandAction(std::string_view command, std::string_view args);

// An ExternalInterface request (UTF-8 XML): the function "OnEndApplication"
// ends the program, any other name does nothing. Throws std::runtime_error
// when the request is malformed (no XML, no invoke, no arguments, no name).
TViewerAction FlashCallAction(const std::string& request);

// A character key sent to the viewer itself: Esc (27) leaves full screen.
TViewerAction KeyAction(char key);

// How the window opens for the launch settings' open mode.
enum class TOpenMode { Maximised, GivenSize, FullScreen };
// 0 maximised, 1 the given size, any other value full screen.
TOpenMode OpenModeOf(int32_t mode);

// The window title for a caption in the settings file's bytes (UTF-8 when
// valid, else code page 936): made fit for display (DisplayText) and cut
// after its first kCaptionChars characters, without an ellipsis.
std::string WindowTitle(std::string_view caption);

}  // namespace vantaro
