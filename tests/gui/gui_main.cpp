// GoogleTest entry for tests that need real Qt windows.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#include "player/PlayerRuntime.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Reports go to standard error: no box waits for someone to press OK.
  setenv("VANTARO_UNATTENDED", "1", 1);
  vantaro::PreparePlayerRuntime();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
