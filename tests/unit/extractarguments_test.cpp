// The extractor's command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExtractArguments.h"

namespace vantaro {
namespace {

using TAsk = TExtractArguments::TAsk;

// Brackets each argument so that a failure message shows where one ends: {"a b"} gives [a b],
// {"a", "b"} gives [a][b].
std::string Joined(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& a : args) out += "[" + a + "]";
  return out;
}

TEST(ExtractArgumentsTest, CommandLinesThatAreUnderstood) {
  struct Case {
    std::vector<std::string> args;
    TAsk ask;
    bool progress;
    const char* archive;
    const char* folder;
  };
  // Options may stand before, between or after the two names. With help or version, Archive and
  // Folder stay empty even when names came first, as in a b c --help, so they mean something only
  // for Extract.
  const Case cases[] = {
      {{"a.zip", "out"}, TAsk::Extract, false, "a.zip", "out"},
      {{"--progress", "a.zip", "out"}, TAsk::Extract, true, "a.zip", "out"},
      {{"a.zip", "--progress", "out"}, TAsk::Extract, true, "a.zip", "out"},
      {{"a.zip", "out", "--progress"}, TAsk::Extract, true, "a.zip", "out"},
      // After "--" everything is a name, and "-" alone always is one.
      {{"--", "--progress", "-x"}, TAsk::Extract, false, "--progress", "-x"},
      {{"-", "out"}, TAsk::Extract, false, "-", "out"},
      // The first --help or --version wins over everything after it, even
      // a wrong rest of the line.
      {{"--help"}, TAsk::Help, false, "", ""},
      {{"-h", "--frobnicate"}, TAsk::Help, false, "", ""},
      {{"a", "b", "c", "--help"}, TAsk::Help, false, "", ""},
      {{"--version", "--help"}, TAsk::Version, false, "", ""},
      {{"-V"}, TAsk::Version, false, "", ""},
  };
  for (const Case& c : cases) {
    const TExtractArguments parsed = ParseExtractArguments(c.args);
    EXPECT_EQ(parsed.Ask, c.ask) << Joined(c.args);
    EXPECT_EQ(parsed.Progress, c.progress) << Joined(c.args);
    EXPECT_EQ(parsed.Archive, c.archive) << Joined(c.args);
    EXPECT_EQ(parsed.Folder, c.folder) << Joined(c.args);
  }
}

TEST(ExtractArgumentsTest, WrongCommandLinesSayWhy) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // An unknown option is reported as soon as it is reached, while the names are counted only at
  // the end of the line. That is why a b c --progres complains about the option and not about the
  // third name. After "--", --help is just a fourth name, so the count is wrong.
  const Case cases[] = {
      {{}, "give an ARCHIVE and a DIR"},
      {{"a.zip"}, "give an ARCHIVE and a DIR"},
      {{"a.zip", "out", "more"}, "give an ARCHIVE and a DIR"},
      {{"--progress", "--", "a.zip"}, "give an ARCHIVE and a DIR"},
      {{"a.zip", "out", "--frobnicate"}, "unknown option --frobnicate"},
      // The first fault in the line is the one reported.
      {{"-x", "--help"}, "unknown option -x"},
      {{"a", "b", "c", "--progres"}, "unknown option --progres"},
      {{"--", "a", "b", "c", "--help"}, "give an ARCHIVE and a DIR"},
  };
  for (const Case& c : cases) {
    try {
      ParseExtractArguments(c.args);
      // Records the failure without leaving the test, so the remaining lines are still tried.
      ADD_FAILURE() << "understood: " << Joined(c.args);
    } catch (const EUsageError& e) {
      // Compares the whole message, so a change of wording must be made here too.
      EXPECT_EQ(std::string(e.what()), c.message) << Joined(c.args);
    }
  }
}

}  // namespace
}  // namespace vantaro
