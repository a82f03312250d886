#include "player/PlayerRuntime.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QtGlobal>
#include <filesystem>
#include <fstream>

#include "payload/WorkFolders.h"
#include "player/PlayerCodeBundle.h"
#include "player/PlayerScheme.h"

namespace vantaro {

namespace {

void AddChromiumFlag(const QByteArray& flag) {
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (flags.split(' ').contains(flag)) return;
  if (!flags.isEmpty()) flags += ' ';
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + flag);
}

}  // namespace

void PreparePlayerRuntime() {
  TPlayerScheme::Register();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The browser engine refuses to start as root inside its sandbox.
  if (::geteuid() == 0) AddChromiumFlag("--no-sandbox");
}

void PreloadPlayerCode() {
  try {
    const std::string path = AppFilePath("flash.ocx");
    std::error_code ec;
    // Only a regular file: opening a FIFO of that name would block start-up.
    if (!std::filesystem::is_regular_file(path, ec)) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    UsePlayerCodeFromStream(in);  // anything but a usable bundle changes nothing
  } catch (...) {
    // The preload never stops start-up.
  }
}

}  // namespace vantaro
