/*
 * Turns the process's switches into the values the host page starts with, and plans the device
 * fonts on first use. The settings become one JavaScript assignment whose bounds are TPageBounds'
 * defaults, so they match an inbox only if it is built with those defaults too.
 */
#include "player/PageSettings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <string>

#include "base/Switches.h"
#include "player/DeviceFonts.h"
#include "player/LaunchTrace.h"
#include "player/PageInbox.h"

namespace vantaro {

TRendererChoice RendererChoice() {
  const std::string value = SwitchValue(TSwitch::PlayerRenderer);
  if (value == "webgl") return TRendererChoice::WebGL;
  if (value == "canvas") return TRendererChoice::Canvas;
  return TRendererChoice::Auto;
}

bool PlayerConsoleWanted() { return SwitchOn(TSwitch::PlayerConsole); }

const TDeviceFontPlan& DeviceFontPlan() {
  // Runs once, even with several threads calling. The catch makes a failure count as a result: the
  // empty plan is kept, where an escaping exception would have the next call plan again.
  static const TDeviceFontPlan plan = [] {
    try {
      return PlanDeviceFonts();
    } catch (...) {
      return TDeviceFontPlan{};  // no fonts: the runtime's built-in one
    }
  }();
  return plan;
}

QByteArray PageSettingsScript() {
  const char* renderer = "auto";
  if (RendererChoice() == TRendererChoice::WebGL) renderer = "webgl";
  if (RendererChoice() == TRendererChoice::Canvas) renderer = "canvas";
  const TPageBounds bounds;
  const QJsonObject settings{
      {"renderer", renderer},
      {"trace", LaunchTraceWanted()},
      {"bounds", QJsonObject{{"commandChars", qint64(bounds.CommandChars)},
                             {"callChars", qint64(bounds.CallChars)},
                             {"queued", qint64(bounds.QueuedMessages)},
                             {"queuedChars", qint64(bounds.QueuedChars)}}},
  };
  return "window.vantaroSettings = " + QJsonDocument(settings).toJson(QJsonDocument::Compact) + ";\n";
}

}  // namespace vantaro
