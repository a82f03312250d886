// What the viewer decides from the movie's commands, its keys and its launch
// settings, without a window.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ViewerCommands.h"
#include "app/ViewerActions.h"

namespace vantaro {
namespace {

using test::Describe;
using test::InvokeRequest;

// The decision function for the command's kind, given the command as the
// movie or the keyboard sends it.
TViewerAction Decide(TCommandKind kind, std::string_view name, std::string_view args) {
  // Flash calls and keys carry no separate arguments here, so args counts only for FSCommand.
  switch (kind) {
    case TCommandKind::FSCommand:
      return FSCommandAction(name, args);
    case TCommandKind::FlashCall:
      return FlashCallAction(InvokeRequest(name));
    case TCommandKind::Key:
      // A key is given as a one-character name. An empty or longer name cannot be a key press and
      // gives None, which also keeps name[0] within bounds.
      return name.size() == 1 ? KeyAction(name[0]) : TViewerAction::None;
  }
  return TViewerAction::None;
}

TEST(ViewerActionsTest, EveryTableRowActsThroughItsDecisionFunction) {
  // The viewer's own table supplies both input and expected action, so a new row is covered at
  // once. The fixed checks after the loop also catch a change to the table itself.
  for (const TViewerCommand& c : kViewerCommands)
    EXPECT_EQ(Decide(c.kind, c.name, c.args), c.action) << Describe(c.kind, c.name, c.args);
  // What the movies rely on, whatever the table's order or wording.
  EXPECT_EQ(FSCommandAction("fullscreen", "true"), TViewerAction::EnterFullScreen);
  EXPECT_EQ(FSCommandAction("fullscreen", "false"), TViewerAction::LeaveFullScreen);
  // A call acts whatever its arguments.
  EXPECT_EQ(FlashCallAction(InvokeRequest("OnEndApplication", "<string>bye</string><number>1</number>")),
            TViewerAction::EndApplication);
  EXPECT_EQ(KeyAction(27), TViewerAction::LeaveFullScreen);
}

TEST(ViewerActionsTest, NearMissesDoNothing) {
  for (const test::TCommandCase& c : test::NearMissCommands())
    EXPECT_EQ(Decide(c.kind, c.name, c.args), TViewerAction::None) << Describe(c.kind, c.name, c.args);
}

TEST(ViewerActionsTest, MalformedCallsThrow) {
  // A well-formed call with an unknown name gives None, but a request that cannot be read as a
  // call throws. The rows in turn lack the arguments element, the name, the invoke root, the
  // closing tag, any markup and any text.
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

TEST(ViewerActionsTest, OpenModeZeroMaximisesOneSizesAnyOtherGoesFullScreen) {
  EXPECT_EQ(OpenModeOf(0), TOpenMode::Maximised);
  EXPECT_EQ(OpenModeOf(1), TOpenMode::GivenSize);
  // Negative modes and both ends of the range take the same branch as 2, so no value is rejected.
  for (int32_t mode : {2, 3, -1, INT32_MIN, INT32_MAX}) EXPECT_EQ(OpenModeOf(mode), TOpenMode::FullScreen) << mode;
}

TEST(ViewerActionsTest, TitleIsDisplayableAndKeepsTheFirst255Characters) {
  struct Case {
    const char* what;
    std::string caption, title;
  };
  const std::string han = "\xE6\xBC\x94";                           // 演, three bytes
  const std::string face = "\xF0\x9F\x98\x80";                      // outside the BMP, four bytes
  // Bytes that are not UTF-8 are read as code page 936, so D1 DD becomes the character in han.
  // Each control or override character becomes one U+FFFD, while the "[2J" after the escape is
  // kept as plain text. In the han case 254 + 2 characters are cut to 255, which is 257 bytes. The
  // face would take two UTF-16 units, but it counts as one character and still fits as the 255th.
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
