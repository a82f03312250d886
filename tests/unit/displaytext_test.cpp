/*
 * Feeds byte strings to DisplayText and compares the whole result. The table checks which text
 * comes back unchanged and what stands in for the rest: a valid character that may not be shown
 * becomes one U+FFFD, while bytes that form no valid UTF-8 become one U+FFFD each. The second test
 * checks the length limit.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/DisplayText.h"

namespace vantaro {
namespace {

const std::string kR = "\xEF\xBF\xBD";  // U+FFFD

struct Case {
  const char* what;
  std::string in;
  std::string out;
};

TEST(DisplayText, KeepsPrintableTextAndReplacesTheRest) {
  // The control-character row passes its length, 13, because a plain C string would end at the
  // NUL. Some literals are split since a hex escape takes in any hex digit that follows.
  const Case cases[] = {
      {"plain text and markup stay as characters", "../<img src=\"/dev/zero\">", "../<img src=\"/dev/zero\">"},
      {"empty", "", ""},
      {"UTF-8 of every length", "a\xC3\xA9\xE6\xBC\x94\xF0\x9F\x98\x80", "a\xC3\xA9\xE6\xBC\x94\xF0\x9F\x98\x80"},
      {"line breaks, tab, NUL, escape", std::string("a\nb\r\tc\0d\x1B[2Je", 13), "a" + kR + "b" + kR + kR + "c" + kR + "d" + kR + "[2Je"},
      {"DEL and C1 controls", "x\x7Fy\xC2\x85z\xC2\x9B", "x" + kR + "y" + kR + "z" + kR},
      {"no-break space is no control", "a\xC2\xA0" "b", "a\xC2\xA0" "b"},
      {"right-to-left override", "report\xE2\x80\xAEgnp.exe", "report" + kR + "gnp.exe"},
      {"embeddings, isolates, marks", "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x81\xA6\xE2\x81\xA9\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C",
       kR + kR + kR + kR + kR + kR + kR + kR + kR},
      {"line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9", "a" + kR + "b" + kR},
      {"stray bytes", "pic\xFF.png\xFE", "pic" + kR + ".png" + kR},
      {"code page 936 bytes", "\xB2\xA5\xB7\xC5", kR + kR + kR + kR},
      {"truncated sequence at the end", "ab\xE6\xBC", "ab" + kR + kR},
      {"truncated sequence before ASCII", "\xE6\xBC" "a", kR + kR + "a"},
      {"overlong forms", "\xC0\xAF\xE0\x80\xAF", kR + kR + kR + kR + kR},
      {"surrogates", "\xED\xA0\x80", kR + kR + kR},
      {"past U+10FFFF", "\xF4\x90\x80\x80", kR + kR + kR + kR},
      {"continuation byte alone", "\x80" "a", kR + "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayText(c.in), c.out) << c.what;
}

TEST(DisplayText, CutsLongTextAfterTheGivenCharacters) {
  EXPECT_EQ(DisplayText("abcdef", 3), "abc\xE2\x80\xA6");
  // Text of exactly the limit gets no ellipsis.
  EXPECT_EQ(DisplayText("abc", 3), "abc");
  // Characters, not bytes.
  EXPECT_EQ(DisplayText("\xE6\xBC\x94\xE6\xBC\x94\xE6\xBC\x94", 2), "\xE6\xBC\x94\xE6\xBC\x94\xE2\x80\xA6");
  // 1,048,576 characters with no limit given, so the default kDisplayTextChars applies.
  const std::string huge(1 << 20, 'x');
  EXPECT_EQ(DisplayText(huge), std::string(kDisplayTextChars, 'x') + "\xE2\x80\xA6");
}

}  // namespace
}  // namespace vantaro
