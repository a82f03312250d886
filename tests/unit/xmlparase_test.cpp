/*
 * Feeds literal request strings to TXMLParase and checks what the parser reports about them.
 * Construction does the parsing: it throws std::runtime_error unless the text is well-formed with
 * an invoke root that has an arguments child. A missing name attribute does not stop construction;
 * it surfaces later, when GetFunctionName is called. The two larger tests run over tables of
 * accepted and rejected requests, and the last one pins down when the missing name is reported.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "player/FlashXMLParase.h"

namespace vantaro {
namespace {

struct GoodRequest {
  const char* what;
  const char* request;
  const char* name;
  // Counts the direct children of the arguments element. In the first row the array and the object
  // count once each, whatever they hold, so string, number, true, null, array and object give 6.
  int count;
};

TEST(XMLParaseTest, ReadsNameAndCountsArguments) {
  const GoodRequest cases[] = {
      {"the player's shape with every argument type",
       "<invoke name=\"OnEndApplication\" returntype=\"xml\"><arguments>"
       "<string>a</string><number>1</number><true/><null/>"
       "<array><property id=\"0\"><string>x</string></property></array>"
       "<object><property id=\"k\"><undefined/></property></object>"
       "</arguments></invoke>",
       "OnEndApplication", 6},
      {"no arguments", "<invoke name=\"OnEndApplication\" returntype=\"xml\"><arguments/></invoke>",
       "OnEndApplication", 0},
      {"with a declaration and white space between the arguments",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<invoke name=\"f\">\n  <arguments>\n"
       "    <string>a</string>\n    <false/>\n  </arguments>\n</invoke>\n",
       "f", 2},
      {"names are returned as they stand",
       "<invoke name=\"onEndApplication\"><arguments/></invoke>", "onEndApplication", 0},
      {"references resolved", "<invoke name=\"a&amp;b&#x41;&lt;\"><arguments/></invoke>", "a&bA<",
       0},
      {"an empty name is a name", "<invoke name=\"\"><arguments/></invoke>", "", 0},
      {"UTF-8 name", "<invoke name=\"\xe6\xbc\x94\xe7\xa4\xba\"><arguments/></invoke>",
       "\xe6\xbc\x94\xe7\xa4\xba", 0},
      {"prefixed names match by local name",
       "<x:invoke xmlns:x=\"urn:x\" name=\"g\"><x:arguments><string>s</string></x:arguments>"
       "</x:invoke>",
       "g", 1},
      {"the exact name wins over an earlier local-name match",
       "<invoke name=\"h\"><x:arguments><a/></x:arguments><arguments><a/><b/></arguments></invoke>",
       "h", 2},
      {"text children count too", "<invoke name=\"t\"><arguments>text<a/></arguments></invoke>", "t",
       2},
      {"other attributes and elements before arguments",
       "<invoke returntype=\"javascript\" name=\"k\"><other/><arguments><null/></arguments></invoke>",
       "k", 1},
  };
  for (const GoodRequest& c : cases) {
    SCOPED_TRACE(c.what);
    // A request refused here throws out of the loop and ends the test, so the rows after it are
    // not tried; the trace names the row.
    TXMLParase parser(c.request);
    EXPECT_EQ(parser.GetFunctionName(), c.name);
    EXPECT_EQ(parser.ArgumentCount(), c.count);
  }
}

TEST(XMLParaseTest, RejectsRequestsItCannotRead) {
  const char* const bad[] = {
      "",
      "not xml",
      "OnEndApplication",
      "<invoke name=\"OnEndApplication\"><arguments></invoke>",  // not well-formed
      "<invoke name=\"OnEndApplication\"><arguments/>",          // left open
      "<invoke name=\"OnEndApplication\" returntype=\"xml\"></invoke>",
      "<invoke name=\"OnEndApplication\"><argument/></invoke>",
      "<invoke name=\"OnEndApplication\"><Arguments/></invoke>",
      "<invoke name=\"OnEndApplication\"><x><arguments/></x></invoke>",  // not a child
      "<Invoke name=\"OnEndApplication\"><arguments/></Invoke>",
      "<request><invoke name=\"OnEndApplication\"><arguments/></invoke></request>",  // nested
      "<invokeX name=\"OnEndApplication\"><arguments/></invokeX>",
  };
  for (const char* request : bad) {
    // The braces matter: with parentheses the statement would declare a variable called request
    // instead of parsing the string.
    EXPECT_THROW(TXMLParase{request}, std::runtime_error) << request;
  }
}

TEST(XMLParaseTest, MissingNameFailsOnlyWhenAskedFor) {
  TXMLParase parser("<invoke returntype=\"xml\"><arguments><string>OnEndApplication</string>"
                    "</arguments></invoke>");
  // The count does not depend on the name, so a request without one still has its single argument
  // counted.
  EXPECT_EQ(parser.ArgumentCount(), 1);
  EXPECT_THROW(parser.GetFunctionName(), std::runtime_error);

  // Attribute names are case-sensitive too.
  TXMLParase upper("<invoke NAME=\"OnEndApplication\"><arguments/></invoke>");
  EXPECT_THROW(upper.GetFunctionName(), std::runtime_error);
}

}  // namespace
}  // namespace vantaro
