#pragma once
// What the host page and the player's URL scheme read from the process's
// switches and the installed fonts, once.
#include <QByteArray>

namespace vantaro {

struct TDeviceFontPlan;

// The renderer asked for with VANTARO_PLAYER_RENDERER: "webgl", "canvas",
// anything else the best the machine runs (WebGL, else canvas).
enum class TRendererChoice { Auto, WebGL, Canvas };
TRendererChoice RendererChoice();

// VANTARO_PLAYER_CONSOLE=1: the page's and the engine's own messages too.
bool PlayerConsoleWanted();

// The installed fonts the runtime gets for device text, matched once.
const TDeviceFontPlan& DeviceFontPlan();

// The host page's settings script (renderer, fonts) for settings.js.
QByteArray PageSettingsScript();

}  // namespace vantaro
