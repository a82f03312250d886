// Which device fonts a movie gets: the names found in its uncompressed
// bytes, and the plan cut down to them.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "player/MovieFontNames.h"

using namespace vantaro;

namespace {

std::string Le32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
  return s;
}

// A movie file of the given kind around body (not a well-formed tag list:
// only the bytes matter here).
std::string Movie(char kind, const std::string& body) {
  std::string head = std::string(1, kind) + "WS" + char(10) + Le32(uint32_t(body.size() + 8));
  if (kind != 'C') return head + body;
  uLongf size = compressBound(body.size());
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(body.data()), body.size());
  packed.resize(size);
  return head + packed;
}

TEST(MovieFontNames, UncompressedBytesOfEachKind) {
  const std::string body = "\x3f\x03 TextFormat SimSun \xe5\xae\x8b\xe4\xbd\x93 end";
  EXPECT_EQ(UncompressedMovie(Movie('F', body), 1 << 20), body);
  EXPECT_EQ(UncompressedMovie(Movie('C', body), 1 << 20), body);
  // LZMA, a damaged header, a declared size over the bound: not read.
  EXPECT_FALSE(UncompressedMovie(Movie('Z', body), 1 << 20));
  EXPECT_FALSE(UncompressedMovie("GIF89a..", 1 << 20));
  EXPECT_FALSE(UncompressedMovie("FWS", 1 << 20));
  EXPECT_FALSE(UncompressedMovie(Movie('C', body), 10));
  // A compressed stream cut short still gives what it holds.
  const std::string cut = Movie('C', body + std::string(5000, 'x'));
  const auto part = UncompressedMovie(cut.substr(0, cut.size() - 4), 1 << 20);
  ASSERT_TRUE(part);
  EXPECT_NE(part->find("SimSun"), std::string::npos);
}

TEST(MovieFontNames, NamesFoundAsciiWithoutCase) {
  const auto found = FontNamesIn("..simsun..\xe9\xbb\x91\xe4\xbd\x93..TIMES NEW ROMAN.._typewriter..Courier");
  EXPECT_EQ(found, (std::set<std::string>{"SimSun", "黑体", "Times New Roman", "_typewriter"}));
  EXPECT_TRUE(FontNamesIn("no device text here").empty());
}

// A tag list: a frame rectangle of 5-bit values, rate and count, then tags
// of the given codes (short and long forms) with a few bytes each, and End.
std::string Tags(std::initializer_list<unsigned> codes) {
  std::string body = std::string("\x00", 1) + std::string("\x00\x18\x01\x00", 4);
  for (unsigned code : codes) {
    const std::string data = "abc";
    if (code % 2) {
      const unsigned head = (code << 6) | unsigned(data.size());
      body += std::string{char(head & 0xFF), char(head >> 8)} + data;
    } else {
      const unsigned head = (code << 6) | 0x3F;
      body += std::string{char(head & 0xFF), char(head >> 8)} + Le32(uint32_t(data.size())) + data;
    }
  }
  return body + std::string("\x00\x00", 2);
}

TEST(MovieFontNames, TextFromTagsOrScripts) {
  EXPECT_FALSE(MovieHasText(Tags({9, 26, 1, 2, 39})));  // background, place, show, shape, sprite
  for (unsigned text : {11u, 33u, 37u}) EXPECT_TRUE(MovieHasText(Tags({9, text, 1}))) << text;
  EXPECT_TRUE(MovieHasText(Tags({82}) + "flash.text:TextField"));
  EXPECT_FALSE(MovieHasText(""));
  EXPECT_FALSE(MovieHasText(std::string("\xF8\x00", 2)));  // a rectangle longer than the body
}

TEST(MovieFontNames, FolderWithSubfoldersAndUnreadableMovies) {
  const auto dir = std::filesystem::temp_directory_path() / ("vantaro-fontnames-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "sub");
  std::ofstream(dir / "VantaroShower.swf", std::ios::binary) << Movie('C', Tags({1}) + "KaiTi");
  std::ofstream(dir / "notes.txt") << "Arial";  // not a movie
  EXPECT_EQ(FontNamesInFolder(dir.string()), (std::set<std::string>{"KaiTi"}));
  // A movie with text also gets the faces of unknown and unformatted text.
  std::ofstream(dir / "sub" / "page.SWF", std::ios::binary) << Movie('F', Tags({37}) + "\xe5\xae\x8b\xe4\xbd\x93<b>");
  TTextStyles styles;
  EXPECT_EQ(FontNamesInFolder(dir.string(), &styles),
            (std::set<std::string>{"KaiTi", "宋体", "_sans", "Times New Roman"}));
  EXPECT_EQ(styles, (TTextStyles{true, false}));
  std::ofstream(dir / "sub" / "lzma.swf", std::ios::binary) << Movie('Z', "x");
  EXPECT_FALSE(FontNamesInFolder(dir.string()));  // then every name
  std::filesystem::remove_all(dir);
  EXPECT_FALSE(FontNamesInFolder(dir.string()));
}

TEST(MovieFontNames, SelectionKeepsPlacesAndDefaults) {
  TDeviceFontPlan plan;
  plan.Files = {{"/sans.ttc", {{0, "_sans"}, {0, "SimHei"}, {1, "_typewriter"}}},
                {"/serif.ttc", {{0, "_serif"}, {0, "SimSun"}, {0, "Times New Roman"}}},
                {"/kai.ttf", {{0, "KaiTi"}}}};
  plan.Defaults = {{"sans", {"_sans"}}, {"serif", {"_serif"}}, {"typewriter", {"_typewriter"}}};

  const TFontSelection some = SelectFonts(plan, std::set<std::string>{"SimSun", "_sans", "Times New Roman"}, {});
  using Files = std::vector<std::pair<size_t, std::vector<size_t>>>;
  EXPECT_EQ(some.Files, (Files{{0, {0}}, {1, {1, 2}}}));
  EXPECT_TRUE(SelectFonts(plan, std::set<std::string>{}, {}).Files.empty());
  EXPECT_EQ(some.Defaults, (std::map<std::string, std::vector<std::string>>{{"sans", {"_sans"}}}));

  const TFontSelection all = SelectFonts(plan, std::nullopt, {});
  EXPECT_EQ(all.Files, (Files{{0, {0, 1, 2}}, {1, {0, 1, 2}}, {2, {0}}}));
  EXPECT_EQ(all.Defaults, plan.Defaults);
}

// A face of a weight or slant is kept only when the movies' text uses it;
// a file of bold faces alone is not loaded for a movie without bold text.
TEST(MovieFontNames, SelectionKeepsTheStylesUsed) {
  using enum TFontStyle;
  TDeviceFontPlan plan;
  plan.Files = {{"/serif.ttc", {{0, "SimSun", Regular}, {0, "SimSun", Italic}, {0, "Arial", Regular}}},
                {"/serif-bold.ttc", {{0, "SimSun", Bold}, {0, "SimSun", BoldItalic}}},
                {"/latin-italic.ttf", {{0, "Arial", Italic}}}};
  const std::set<std::string> names{"SimSun", "Arial"};
  using Files = std::vector<std::pair<size_t, std::vector<size_t>>>;
  const struct {
    const char* what;
    TTextStyles styles;
    Files want;
  } cases[] = {
      {"regular only", {}, {{0, {0, 2}}}},
      {"bold", {true, false}, {{0, {0, 2}}, {1, {0}}}},
      {"italic", {false, true}, {{0, {0, 1, 2}}, {2, {0}}}},
      {"both", {true, true}, {{0, {0, 1, 2}}, {1, {0, 1}}, {2, {0}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(SelectFonts(plan, names, c.styles).Files, c.want) << c.what;
  EXPECT_EQ(SelectFonts(plan, std::set<std::string>{"SimSun"}, {true, false}).Files, (Files{{0, {0}}, {1, {0}}}));
  EXPECT_EQ(SelectFonts(plan, std::nullopt, {}).Files, (Files{{0, {0, 1, 2}}, {1, {0, 1}}, {2, {0}}}));
}

}  // namespace
