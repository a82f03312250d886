// When the player's page is reloaded or given up, and where the keyboard
// goes after a reload.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/PageRestarts.h"

namespace vantaro {
namespace {

using TStep = TPageRestarts::TStep;

TEST(PageRestartsTest, TwoDeathsAreReloadedTheThirdGivesUpClosesDoNothing) {
  struct Case {
    const char* what;
    std::vector<bool> normal;  // one page end each
    std::vector<TStep> steps;
  };
  constexpr auto N = TStep::Nothing, R = TStep::Reload, G = TStep::GiveUp;
  const Case cases[] = {
      {"a close", {true}, {N}},
      {"one death", {false}, {R}},
      {"three deaths", {false, false, false}, {R, R, G}},
      {"closes in between do not count", {false, true, true, false, true, false}, {R, N, N, R, N, G}},
      {"a death after giving up is given up too", {false, false, false, false}, {R, R, G, G}},
  };
  for (const Case& c : cases) {
    TPageRestarts restarts;
    std::vector<TStep> steps;
    for (bool normal : c.normal) steps.push_back(restarts.PageEnded(normal));
    EXPECT_EQ(steps, c.steps) << c.what;
  }
}

TEST(PageRestartsTest, TheKeyboardGoesBackUntilTheUserTakesThePage) {
  struct Case {
    const char* what;
    bool outsideAtReload;
    bool userClicked;
    bool pageHasKeyboard;
    bool back;
  };
  const Case cases[] = {
      {"the page took it from a widget", true, false, true, true},
      {"a widget has it: nothing to do", true, false, false, false},
      {"the page had it before the reload", false, false, true, false},
      {"the user clicked into the page", true, true, true, false},
  };
  for (const Case& c : cases) {
    TPageRestarts restarts;
    EXPECT_FALSE(restarts.GiveKeyboardBack(true)) << "before any reload: " << c.what;
    ASSERT_EQ(restarts.PageEnded(false), TStep::Reload);
    restarts.Reloading(c.outsideAtReload);
    if (c.userClicked) restarts.UserTookPage();
    EXPECT_EQ(restarts.GiveKeyboardBack(c.pageHasKeyboard), c.back) << c.what;
    // It keeps going back while the user has not clicked (the new page
    // takes it when shown and again when its window becomes active).
    EXPECT_EQ(restarts.GiveKeyboardBack(c.pageHasKeyboard), c.back) << "again: " << c.what;
  }
}

}  // namespace
}  // namespace vantaro
