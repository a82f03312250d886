// GoogleTest entry for tests that need real Qt windows.
#include <gtest/gtest.h>

#include <QApplication>

#include "player/PlayerRuntime.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  vantaro::PreparePlayerRuntime();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
