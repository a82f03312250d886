#pragma once
// Process-wide set-up of the SWF runtime host.
#include <QByteArray>

namespace vantaro {

struct TDeviceFontPlan;

// Must run before QApplication exists: registers the player's URL scheme and
// sets the web engine's command-line flags (no sandbox when running as root,
// WebGL even where the engine blocklists the GPU, its log quiet unless
// VANTARO_PLAYER_CONSOLE is set).
void PreparePlayerRuntime();

// The player-code preload: reads AppFilePath("flash.ocx") once; when it is a
// usable runtime bundle it becomes the runtime of every player created
// later. Anything else is ignored without a message.
void PreloadPlayerCode();

// VANTARO_PLAYER_CONSOLE=1: the page's and the engine's own messages too.
bool PlayerConsoleWanted();

// The installed fonts the runtime gets for device text, matched once.
const TDeviceFontPlan& DeviceFontPlan();

// The host page's settings script (renderer, fonts) for settings.js.
QByteArray PageSettingsScript();

}  // namespace vantaro
