/*
 * Checks the way from a file path to a movie address and back. MovieAddressOfPath escapes the
 * path, ComposeMovieAddress appends a time stamp as a query, and PathOfMovieAddress drops the
 * query and decodes the rest. Fixed calendar times make the expected stamps exact; the last test
 * alone reads the real clock.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "Clock.h"
#include "player/MovieAddress.h"

namespace vantaro {
namespace {

constexpr auto At = test::CalendarTime;

TEST(MovieAddressTest, StampIsFourteenZeroPaddedDigits) {
  struct {
    std::tm when;
    const char* stamp;
  } const cases[] = {
      {At(2024, 3, 5, 14, 7, 9), "20240305140709"},
      {At(2024, 1, 2, 3, 4, 5), "20240102030405"},
      {At(1999, 12, 31, 23, 59, 59), "19991231235959"},
      {At(2000, 10, 1, 0, 0, 0), "20001001000000"},
      {At(812, 1, 1, 0, 0, 0), "08120101000000"},
  };
  // The year is padded as well: 812 gives "0812", which keeps the stamp at fourteen digits.
  for (const auto& c : cases) EXPECT_EQ(FormatTimeStamp(c.when), c.stamp);
}

// The exact, case-sensitive text "?pageIndex=" anywhere in the URL selects '&'. Any other URL gets
// '?', even one that already has a query: "a.swf?x=1" becomes "a.swf?x=1?t=...".
TEST(MovieAddressTest, SeparatorFollowsThePageIndexQueryOnly) {
  const std::tm when = At(2024, 3, 5, 14, 7, 9);
  struct {
    const char* url;
    const char* address;
  } const cases[] = {
      {"C:/m/a.swf", "C:/m/a.swf?t=20240305140709"},
      {"/tmp/Vantaro/ExePreview/Preview/VantaroShower.swf",
       "/tmp/Vantaro/ExePreview/Preview/VantaroShower.swf?t=20240305140709"},
      {"a.swf?pageIndex=3", "a.swf?pageIndex=3&t=20240305140709"},
      {"?pageIndex=", "?pageIndex=&t=20240305140709"},
      {"a.swf?x=1&b=2?pageIndex=0", "a.swf?x=1&b=2?pageIndex=0&t=20240305140709"},
      {"a.swf?PageIndex=3", "a.swf?PageIndex=3?t=20240305140709"},
      {"a.swf?pageindex=3", "a.swf?pageindex=3?t=20240305140709"},
      {"a.swf&pageIndex=3", "a.swf&pageIndex=3?t=20240305140709"},
      {"a.swf?pageIndex", "a.swf?pageIndex?t=20240305140709"},
      {"a.swf?x=1", "a.swf?x=1?t=20240305140709"},
      {"___", "___?t=20240305140709"},
      {"", "?t=20240305140709"},
  };
  for (const auto& c : cases) EXPECT_EQ(ComposeMovieAddress(c.url, when), c.address) << c.url;
}

TEST(MovieAddressTest, EveryPathRoundTripsThroughItsAddress) {
  std::string everyByte = "/t/";
  // NUL is left out because decoding refuses it, and '/' because it separates the parts of a path.
  for (int c = 1; c < 256; ++c)
    if (c != '/') everyByte += static_cast<char>(c);
  const std::string paths[] = {
      "/tmp/Vantaro/ExePreview/Preview/VantaroShower.swf",
      "/cwd/reltmp/Vantaro/ExePreview/Preview/VantaroShower.swf",
      "/t/a?b/Vantaro/VantaroShower.swf",
      "/t/a?pageIndex=3/VantaroShower.swf",
      "/t/a#b/VantaroShower.swf",
      "/t/100%/VantaroShower.swf",
      "/t/%41%zz%/VantaroShower.swf",
      "/t/with space/VantaroShower.swf",
      "/t/\xC3\xA9t\xC3\xA9 \xE6\xBC\x94\xE7\xA4\xBA/VantaroShower.swf",
      "/t/\xFF\xFE not UTF-8/VantaroShower.swf",
      "/t/&t=1;+,=@$!'()*[]/VantaroShower.swf",
      everyByte + "/VantaroShower.swf",
  };
  const std::tm when = At(2024, 3, 5, 14, 7, 9);
  for (const std::string& path : paths) {
    const std::string url = MovieAddressOfPath(path);
    // Both searches must stop at the same place: either the first of these four bytes is a '%', or
    // none occurs and both give npos.
    EXPECT_EQ(url.find_first_of("?#% "), url.find('%')) << "only escapes carry special bytes: " << url;
    const std::string address = ComposeMovieAddress(url, when);
    // The separator is '?' even for the folder "a?pageIndex=3", since its own '?' is escaped by
    // now and "?pageIndex=" no longer matches.
    EXPECT_EQ(address, url + "?t=20240305140709") << path;
    EXPECT_EQ(PathOfMovieAddress(address), path);
  }
}

TEST(MovieAddressTest, DecodingKeepsBrokenEscapesAndRefusesNul) {
  const std::pair<std::string, std::string> cases[] = {
      {"/m/a.swf?t=1", "/m/a.swf"},
      {"/m/a%20b.swf?pageIndex=3&t=1", "/m/a b.swf"},
      {"/m/a%3Fb.swf", "/m/a?b.swf"},
      {"/m/a%3fb.swf", "/m/a?b.swf"},
      {"/m/100%", "/m/100%"},
      {"/m/100%4", "/m/100%4"},
      {"/m/%zz.swf", "/m/%zz.swf"},
      {"/m/a%00b.swf", ""},
      {"___?t=1", "___"},
      {"", ""},
  };
  // An escape needs two hex digits of either case, so "%4" at the end and "%zz" stay as written,
  // while "%00" empties the whole result. A '?' decoded from "%3F" belongs to the path and does
  // not start the query.
  for (const auto& [address, path] : cases) EXPECT_EQ(PathOfMovieAddress(address), path) << address;
}

TEST(MovieAddressTest, LocalNowIsTheLocalClock) {
  std::time_t before = std::time(nullptr);
  std::tm now = LocalNow();
  std::time_t after = std::time(nullptr);
  // Reads the fields as local time and turns them back into seconds. The bounds are inclusive
  // because all three readings may fall in the same second.
  std::time_t back = std::mktime(&now);
  EXPECT_GE(back, before);
  EXPECT_LE(back, after);
}

}  // namespace
}  // namespace vantaro
