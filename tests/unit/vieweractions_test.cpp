// What the viewer decides from the movie's commands, its keys and its launch
// settings, without a window.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "app/ViewerActions.h"

namespace vantaro {
namespace {

constexpr auto kNone = TViewerAction::None;
constexpr auto kEnter = TViewerAction::EnterFullScreen;
constexpr auto kLeave = TViewerAction::LeaveFullScreen;
constexpr auto kEnd = TViewerAction::EndApplication;

TEST(ViewerActionsTest, OnlyTheExactFullScreenPairsAct) {
  struct Case {
    std::string command, args;
    TViewerAction action;
  };
  const Case cases[] = {
      {"fullscreen", "true", kEnter},
      {"fullscreen", "false", kLeave},
      {"FullScreen", "true", kNone},
      {"fullscreen", "TRUE", kNone},
      {"fullscreen", "False", kNone},
      {"fullscreen", "1", kNone},
      {"fullscreen", "0", kNone},
      {"fullscreen", "", kNone},
      {"fullscreen", " true", kNone},
      {"fullscreen ", "false", kNone},
      {"fullscreen", std::string("true\0", 5), kNone},
      {"", "true", kNone},
      {"quit", "", kNone},
      {"allowscale", "false", kNone},
      {"true", "fullscreen", kNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FSCommandAction(c.command, c.args), c.action) << '"' << c.command << "\" \"" << c.args << '"';
}

TEST(ViewerActionsTest, OnlyOnEndApplicationEndsAndMalformedRequestsThrow) {
  struct Case {
    const char* request;
    TViewerAction action;
  };
  const Case cases[] = {
      {R"(<invoke name="OnEndApplication" returntype="xml"><arguments/></invoke>)", kEnd},
      {R"(<invoke name="OnEndApplication" returntype="xml"><arguments><string>bye</string><number>1</number></arguments></invoke>)",
       kEnd},
      {R"(<invoke name="onEndApplication" returntype="xml"><arguments/></invoke>)", kNone},
      {R"(<invoke name="OnEndApplication " returntype="xml"><arguments/></invoke>)", kNone},
      {R"(<invoke name="Other" returntype="xml"><arguments><string>x</string></arguments></invoke>)", kNone},
      {R"(<invoke name="" returntype="xml"><arguments/></invoke>)", kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(FlashCallAction(c.request), c.action) << c.request;

  for (const char* malformed : {
           R"(<invoke name="OnEndApplication" returntype="xml"></invoke>)",
           R"(<invoke returntype="xml"><arguments/></invoke>)",
           R"(<call name="OnEndApplication"><arguments/></call>)",
           R"(<invoke name="OnEndApplication"><arguments/>)",
           "OnEndApplication",
           "",
       })
    EXPECT_THROW(FlashCallAction(malformed), std::runtime_error) << malformed;
}

TEST(ViewerActionsTest, OnlyEscLeavesFullScreen) {
  EXPECT_EQ(KeyAction(27), kLeave);
  for (char key : {'\0', 'q', 'Q', ' ', '\r', '\x1A', '\x1C', '\x7F'}) EXPECT_EQ(KeyAction(key), kNone) << int(key);
}

TEST(ViewerActionsTest, OpenModeZeroMaximisesOneSizesAnyOtherGoesFullScreen) {
  EXPECT_EQ(OpenModeOf(0), TOpenMode::Maximised);
  EXPECT_EQ(OpenModeOf(1), TOpenMode::GivenSize);
  for (int32_t mode : {2, 3, -1, INT32_MIN, INT32_MAX}) EXPECT_EQ(OpenModeOf(mode), TOpenMode::FullScreen) << mode;
}

TEST(ViewerActionsTest, TitleIsDisplayableAndKeepsTheFirst255Characters) {
  struct Case {
    const char* what;
    std::string caption, title;
  };
  const std::string han = "\xE6\xBC\x94";                           // 演, three bytes
  const std::string face = "\xF0\x9F\x98\x80";                      // outside the BMP, four bytes
  const Case cases[] = {
      {"plain", "demo", "demo"},
      {"empty", "", ""},
      {"code page 936", "Sales Demo \xD1\xDD\xCA\xBE\xCE\xC4\xB8\xE5\xB2\xA5\xB7\xC5",
       "Sales Demo \xE6\xBC\x94\xE7\xA4\xBA\xE6\x96\x87\xE7\xA8\xBF\xE6\x92\xAD\xE6\x94\xBE"},
      {"controls and a bidirectional override", "A\nB\x1B[2J\xE2\x80\xAE" "C",
       "A\xEF\xBF\xBD" "B\xEF\xBF\xBD[2J\xEF\xBF\xBD" "C"},
      {"255 characters stay whole", std::string(255, 'x'), std::string(255, 'x')},
      {"longer is cut, without an ellipsis", std::string(300, 'x'), std::string(255, 'x')},
      {"cut by characters, not bytes", std::string(254, 'x') + han + han, std::string(254, 'x') + han},
      {"a character beyond the BMP counts once", std::string(254, 'x') + face + "y",
       std::string(254, 'x') + face},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowTitle(c.caption), c.title) << c.what;
}

}  // namespace
}  // namespace vantaro
