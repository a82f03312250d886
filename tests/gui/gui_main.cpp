// GoogleTest entry for tests that need real Qt windows.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#include "payload/WorkFolders.h"
#include "player/PlayerRuntime.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Reports go to standard error: no box waits for someone to press OK.
  setenv("VANTARO_UNATTENDED", "1", 1);
  // Qt's runtime folder in the temporary folder, not a fixed one under /tmp.
  const vantaro::TRuntimeDir runtimeDir;
  vantaro::PreparePlayerRuntime();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
