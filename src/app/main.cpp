// The packaged presentation player: unpacks its own payload, plays the
// movie full screen and leaves nothing behind.
#include <QMetaObject>
#include <QtGlobal>

#include "app/CloseSignals.h"
#include "app/ErrorBox.h"
#include "app/UTrondal.h"
#include "player/PlayerRuntime.h"

int main(int argc, char** argv) {
  // Leave nothing behind: no shader cache in the user's home either.
  qputenv("QT_DISABLE_SHADER_DISK_CACHE", "1");
  vantaro::PreparePlayerRuntime();
  vantaro::TApplication app(argc, argv);
  vantaro::PreloadPlayerCode();
  app.setWindowIcon(vantaro::MainIcon());
  // The loading dialog closes while the viewer is still hidden; only the
  // viewer's own close ends the program.
  app.setQuitOnLastWindowClosed(false);

  vantaro::TfrmTrondal viewer;
  vantaro::frmTrondal = &viewer;
  // Another copy holds the folders, or they are not safe to use: the box
  // has said so and there is nothing to show.
  if (viewer.LayoutRefused()) return 1;

  vantaro::TCloseSignals closeSignals([&viewer] { viewer.RequestClose(); });
  QMetaObject::invokeMethod(&viewer, [&viewer] { viewer.ShowFirst(); }, Qt::QueuedConnection);
  return app.exec();
}
