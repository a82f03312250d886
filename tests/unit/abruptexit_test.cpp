#include "app/AbruptExit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "TempDir.h"

namespace vantaro {
namespace {

namespace fs = std::filesystem;

// A static object whose destructor would run in a normal exit: it marks
// the file so the test sees whether the rest of the exit ran.
struct TMarkOnDestruction {
  fs::path File;
  ~TMarkOnDestruction() {
    if (!File.empty()) std::ofstream(File, std::ios::app) << "destructed\n";
  }
};

TEST(AbruptExit, AnExitFromALibraryRunsTheCleanUpAndEndsAtOnce) {
  const test::TTempDir scratch("abruptexit");
  const fs::path folder = scratch.Path() / "work";
  const fs::path marks = scratch.Path() / "marks";
  fs::create_directories(folder / "sub");
  std::ofstream(folder / "sub" / "file") << "x";
  // Each exit happens in a child process: the clean-up runs and the code is
  // ours whatever code the library passed.
  EXPECT_EXIT(
      {
        static TMarkOnDestruction mark;
        mark.File = marks;
        RunOnAbruptExit([&] { fs::remove_all(folder); });
        std::exit(7);
      },
      testing::ExitedWithCode(kAbruptExitCode), "");
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(fs::exists(marks)) << "static destructors ran after the clean-up";

  // Cleared: an exit is ordinary again.
  fs::create_directories(folder);
  EXPECT_EXIT(
      {
        RunOnAbruptExit([&] { fs::remove_all(folder); });
        RunOnAbruptExit(nullptr);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_TRUE(fs::exists(folder));

  // A clean-up that throws still ends the process with our code.
  EXPECT_EXIT(
      {
        RunOnAbruptExit([] { throw 1; });
        std::exit(0);
      },
      testing::ExitedWithCode(kAbruptExitCode), "");
}

}  // namespace
}  // namespace vantaro
