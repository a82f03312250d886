// minimal_host MOVIE: the anchor of the launch and memory benchmarks. The
// same player control shows the same movie full screen, with no payload, no
// loading dialog and no launch settings.
#include <QApplication>
#include <QWidget>
#include <cstdio>

#include "player/FlashPlayerControl.h"
#include "player/PlayerRuntime.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: minimal_host MOVIE\n");
    return 2;
  }
  vantaro::PreparePlayerRuntime();
  QApplication app(argc, argv);
  QWidget window;
  auto* player = new vantaro::TFlashPlayerControl(&window);
  // The viewer's rendering mode, so both draw the same way.
  player->SetWMode("direct");
  player->SetAlign(vantaro::alClient);
  window.showFullScreen();
  player->SetMovie(argv[1]);
  player->Play();
  return app.exec();
}
