// Which weights and slants a movie's text may use, from its uncompressed
// bytes: HTML tags and style names, font definition flags, and the
// arguments that AS3 code passes to the text format's constructor.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "player/MovieFontNames.h"
#include "player/MovieTextStyles.h"

using namespace vantaro;

namespace {

// A tag list (empty frame rectangle, rate and count) of the given tags, each
// in its long form, then End.
std::string Body(std::initializer_list<std::pair<unsigned, std::string>> tags) {
  std::string body = std::string("\x00", 1) + std::string("\x00\x18\x01\x00", 4);
  for (const auto& [code, data] : tags) {
    const unsigned head = (code << 6) | 0x3F;
    body += std::string{char(head & 0xFF), char(head >> 8)};
    for (int i = 0; i < 4; ++i) body.push_back(char((data.size() >> (8 * i)) & 0xFF));
    body += data;
  }
  return body + std::string("\x00\x00", 2);
}

// An AS3 bytecode block whose constant pool names TextFormat (multiname 1)
// and Sprite (multiname 2), followed by code.
std::string Abc(const std::string& code) {
  std::string abc("\x10\x00\x2e\x00", 4);  // minor, major
  abc += std::string("\x00\x00\x00", 3);   // ints, uints, doubles
  abc += "\x03";                           // strings: 2
  abc += std::string("\x0a") + "TextFormat" + "\x06" + "Sprite";
  abc += std::string("\x02\x16\x00", 3);                        // namespaces: one package namespace
  abc += std::string("\x00", 1);                  // namespace sets
  abc += "\x03\x07\x01\x01\x07\x01\x02";          // multinames: QName(ns 1, "TextFormat"), QName(ns 1, "Sprite")
  return abc + code;
}

std::string DoAbc(const std::string& abc) { return std::string("\x01\x00\x00\x00", 4) + "frame1" + '\0' + abc; }

TEST(TextStyles, FoundInTheMovieBytes) {
  const std::string font2Bold = std::string("\x01\x00\x01", 3), font2Italic = std::string("\x01\x00\x02", 3);
  const std::string info = std::string("\x01\x00\x05", 3) + "Arial";
  const struct {
    const char* what;
    std::string body;
    TTextStyles want;
  } cases[] = {
      {"nothing", Body({{9, "abc"}, {26, "abc"}}), {}},
      {"HTML bold", Body({{37, "<P><B>Title</B></P>"}}), {true, false}},
      {"HTML italic with attributes", Body({{37, "<i class='x'>a</i>"}}), {false, true}},
      {"line breaks and pictures are neither", Body({{37, "a<br>b<img src='x'>"}}), {}},
      {"format properties", Body({{82, DoAbc(Abc("bold"))}}), {true, false}},
      {"style names in any case", Body({{37, "font-style: ITALIC"}}), {false, true}},
      {"DefineFont2 bold", Body({{48, font2Bold}}), {true, false}},
      {"DefineFont3 italic", Body({{75, font2Italic}}), {false, true}},
      {"DefineFontInfo bold", Body({{13, info + "\x02"}}), {true, false}},
      {"DefineFontInfo2 italic", Body({{62, info + "\x04"}}), {false, true}},
      {"DefineFontInfo cut short", Body({{13, info}}), {}},
      {"new TextFormat with three arguments", Body({{82, DoAbc(Abc("\x4a\x01\x03"))}}), {}},
      {"new TextFormat with the bold argument", Body({{82, DoAbc(Abc("\x60\x01\x4a\x01\x04\x47"))}}), {true, false}},
      {"new TextFormat with the italic argument", Body({{72, Abc("\x4a\x01\x05")}}), {true, true}},
      {"another class with five arguments", Body({{82, DoAbc(Abc("\x4a\x02\x05"))}}), {}},
      {"a damaged constant pool", Body({{82, DoAbc(Abc("").substr(0, 12) + "\x4a\x01\x05")}}), {}},
      {"AS1/2 text format", Body({{12, "TextFormat"}}), {true, true}},
  };
  for (const auto& c : cases) EXPECT_EQ(TextStylesIn(c.body), c.want) << c.what;
}

// The movies the build compiles, as their compiler writes them: the demo
// passes the bold argument, the styles movie both, the fonts movie neither.
TEST(TextStyles, CompiledMovies) {
  const struct {
    const char* file;
    TTextStyles want;
  } movies[] = {
      {MOVIE_DIR "/fonts.swf", {}},
      {MOVIE_DIR "/styles.swf", {true, true}},
      {DEMO_MOVIE, {true, false}},
  };
  for (const auto& m : movies) {
    std::ifstream in(m.file, std::ios::binary);
    if (!in) GTEST_SKIP() << "not built: " << m.file;
    const std::string swf{std::istreambuf_iterator<char>(in), {}};
    size_t at = 0;
    TScanBudget budget{64u << 20, std::chrono::steady_clock::now() + std::chrono::minutes(1)};
    const TMovieScan scan = ScanMovie(
        [&](char* into, size_t size) -> std::ptrdiff_t {
          const size_t n = std::min(size, swf.size() - at);
          swf.copy(into, n, at);
          at += n;
          return static_cast<std::ptrdiff_t>(n);
        },
        budget);
    ASSERT_EQ(scan.End, TScanEnd::Complete) << m.file;
    EXPECT_EQ(scan.Styles, m.want) << m.file;
  }
}

}  // namespace
