/*
 * Sets environment variables and checks how the player's switches read them, and that the help
 * text covers the switch table. The tests walk Switches() itself, so a new entry is tested without
 * being added here. TScopedEnv changes the real process environment for one scope.
 */
#include <gtest/gtest.h>

#include <string>

#include "Env.h"
#include "base/Switches.h"

namespace vantaro {
namespace {

using test::TScopedEnv;

// Every flag reads by the same rule, whichever part of the player asks.
TEST(Switches, EveryFlagReadsTheSameWay) {
  // Unset, empty and exactly "0" are off. The text is not read as a number, so "00" is on.
  const struct {
    const char* Value;  // nullptr: unset
    bool On;
  } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}, {"00", true}};
  for (const TSwitchInfo& s : Switches()) {
    if (s.Kind != TSwitchKind::Flag) continue;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(s.Name) + "=" + (c.Value ? c.Value : "(unset)"));
      TScopedEnv env(s.Name, c.Value);
      EXPECT_EQ(SwitchOn(s.Id), c.On);
    }
  }
}

TEST(Switches, AChoiceIsReadTrimmedWithoutCase) {
  const struct {
    const char* Value;
    const char* Read;
  } cases[] = {{nullptr, ""}, {"", ""}, {"canvas", "canvas"}, {" WebGL\n", "webgl"}, {"Can vas", "can vas"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value ? c.Value : "(unset)");
    TScopedEnv env("VANTARO_PLAYER_RENDERER", c.Value);
    EXPECT_EQ(SwitchValue(TSwitch::PlayerRenderer), c.Read);
  }
}

TEST(Switches, HelpNamesEverySwitchOnce) {
  const std::string help = SwitchesHelp();
  for (const TSwitchInfo& s : Switches()) {
    SCOPED_TRACE(s.Name);
    // The "=" keeps a name that merely begins another switch's name from matching there.
    const size_t at = help.find(std::string(s.Name) + "=");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(help.find(std::string(s.Name) + "=", at + 1), std::string::npos);
    EXPECT_NE(help.find(s.Meaning), std::string::npos);
  }
}

}  // namespace
}  // namespace vantaro
