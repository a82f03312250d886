// Device fonts: the name table, fontconfig matching on this machine, and the
// named collections built from installed font files.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>

#include "Files.h"
#include "TempDir.h"
#include "player/DeviceFonts.h"

using namespace vantaro;

namespace {

// fontconfig keeps its configuration for the process; released at the end so
// that the leak checker sees only what the code under test leaves.
class TFontconfigRelease : public ::testing::Environment {
 public:
  void TearDown() override { FcFini(); }
};
const auto* const kFontconfigRelease = ::testing::AddGlobalTestEnvironment(new TFontconfigRelease);

void Put32(std::string& s, uint32_t v) {
  for (int k = 24; k >= 0; k -= 8) s.push_back(char((v >> k) & 0xFF));
}
void Put16(std::string& s, uint16_t v) {
  s.push_back(char(v >> 8));
  s.push_back(char(v & 0xFF));
}

// One face: a 'head' table whose bytes say which face it is, a 'glyf' table
// and a 'name' table calling it `name` (full name only, Windows Unicode).
struct TFakeFace {
  std::string Head, Glyf, Name;
};

TFakeFace FakeFace(char mark, const std::string& asciiName) {
  TFakeFace f;
  f.Head = std::string(54, mark);
  f.Glyf = std::string(4000, char(mark + 1));
  std::string utf16;
  for (char c : asciiName) Put16(utf16, uint16_t(c));
  Put16(f.Name, 0);
  Put16(f.Name, 1);
  Put16(f.Name, 18);
  for (uint16_t v : {3, 1, 0x409, 4}) Put16(f.Name, v);
  Put16(f.Name, uint16_t(utf16.size()));
  Put16(f.Name, 0);
  f.Name += utf16;
  return f;
}

// A font file: a single face, or a collection of the faces.
std::string FontFile(const std::vector<TFakeFace>& faces, bool collection) {
  const size_t headerSize = collection ? 12 + 4 * faces.size() : 0;
  const size_t dirSize = 12 + 16 * 3;
  std::string out, data;
  if (collection) {
    Put32(out, 0x74746366);
    Put32(out, 0x00010000);
    Put32(out, uint32_t(faces.size()));
    for (size_t i = 0; i < faces.size(); ++i) Put32(out, uint32_t(headerSize + i * dirSize));
  }
  const size_t dataStart = headerSize + faces.size() * dirSize;
  for (const auto& f : faces) {
    Put32(out, 0x00010000);
    Put16(out, 3);
    Put16(out, 32);
    Put16(out, 1);
    Put16(out, 16);
    for (auto [tag, bytes] : {std::pair{0x676C7966u, &f.Glyf}, {0x68656164u, &f.Head}, {0x6E616D65u, &f.Name}}) {
      Put32(out, tag);
      Put32(out, 0);
      Put32(out, uint32_t(dataStart + data.size()));
      Put32(out, uint32_t(bytes->size()));
      data += *bytes;
      while (data.size() % 4) data.push_back('\0');
    }
  }
  return out + data;
}

}  // namespace

TEST(AliasCollection, EveryMemberAnswersToItsNameAndSharesTheSourceTables) {
  const std::string single = FontFile({FakeFace('a', "Source")}, false);
  ASSERT_EQ(FontFullNames(single), std::vector<std::string>{"Source"});

  const std::string built = BuildAliasCollection(single, {{0, "宋体"}, {0, "SimSun"}, {0, "_serif"}});
  EXPECT_EQ(FontFullNames(built), (std::vector<std::string>{"宋体", "SimSun", "_serif"}));
  // The glyph data is there once, not once per name.
  EXPECT_LT(built.size(), single.size() + 1000);
}

TEST(AliasCollection, MembersComeFromTheFacesAskedFor) {
  const std::string file = FontFile({FakeFace('a', "Zero"), FakeFace('m', "One")}, true);
  ASSERT_EQ(FontFullNames(file), (std::vector<std::string>{"Zero", "One"}));
  const std::string built = BuildAliasCollection(file, {{1, "First"}, {0, "Second"}, {1, "Third"}});
  EXPECT_EQ(FontFullNames(built), (std::vector<std::string>{"First", "Second", "Third"}));
  // Each member's outlines are its source face's: 'n' for 1, 'b' for 0.
  const std::string oneGlyf(4000, 'n'), zeroGlyf(4000, 'b');
  EXPECT_NE(built.find(oneGlyf), std::string::npos);
  EXPECT_NE(built.find(zeroGlyf), std::string::npos);
  // Faces 1 and 1 share one copy of their tables.
  EXPECT_LT(built.size(), file.size() + 1000);
}

// The runtime files a face under the weight and slant its tables give:
// each member carries those of its style, whatever its source face's.
TEST(AliasCollection, MembersCarryTheirStyles) {
  using enum TFontStyle;
  const std::string single = FontFile({FakeFace('a', "Source")}, false);  // head says bold
  ASSERT_EQ(FontStyles(single), std::vector<TFontStyle>{Bold});
  const std::string built =
      BuildAliasCollection(single, {{0, "R", Regular}, {0, "I", Italic}, {0, "B", Bold}, {0, "BI", BoldItalic}, {0, "I2", Italic}});
  EXPECT_EQ(FontStyles(built), (std::vector<TFontStyle>{Regular, Italic, Bold, BoldItalic, Italic}));
  EXPECT_EQ(FontFullNames(built), (std::vector<std::string>{"R", "I", "B", "BI", "I2"}));
  EXPECT_LT(built.size(), single.size() + 1500);  // the outlines once for all styles
}

TEST(AliasCollection, MalformedFontsAreRefused) {
  const std::string good = FontFile({FakeFace('a', "A")}, false);
  std::string tableOutside = good;
  tableOutside[12 + 8 + 3] = char(0xFF);  // 'glyf' offset far past the end
  std::string badVersion = good;
  badVersion[0] = 'X';
  const struct {
    const char* what;
    std::string font;
    int index;
  } cases[] = {
      {"empty", "", 0},
      {"truncated directory", good.substr(0, 20), 0},
      {"table outside the file", tableOutside, 0},
      {"not a font", badVersion, 0},
      {"no such face", good, 1},
      {"negative face", good, -1},
      {"collection without faces", std::string("ttcf\0\1\0\0\0\0\0\0", 12), 0},
  };
  for (const auto& c : cases)
    EXPECT_THROW(BuildAliasCollection(c.font, {{c.index, "X"}}), TFontFormatError) << c.what;
}

TEST(FontRules, WindowsNamesAreFoundWithoutCaseForLatinLetters) {
  EXPECT_EQ(FindFontRule("arial"), FindFontRule("Arial"));
  EXPECT_EQ(FindFontRule("MICROSOFT YAHEI"), FindFontRule("微软雅黑"));
  EXPECT_EQ(FindFontRule("宋体"), FindFontRule("simsun"));
  EXPECT_NE(FindFontRule("宋体"), FindFontRule("黑体"));
  EXPECT_EQ(FindFontRule("Comic Sans MS"), nullptr);
  EXPECT_EQ(FindFontRule("Arial "), nullptr);
}

// On a machine with the player's dependencies installed (a CJK font set and
// a Latin set): every name finds a face in every style that the runtime can
// read, serif names a serif face, bold names a bold face, and the
// collections carry the names and styles.
TEST(FontRules, InstalledFacesServeEveryNameInEveryStyle) {
  const TDeviceFontPlan plan = PlanDeviceFonts();
  std::map<std::pair<std::string, TFontStyle>, TFaceRef> faceOf;
  for (const auto& file : plan.Files)
    for (const auto& face : file.Faces) faceOf[{face.Name, face.Style}] = {file.File, face.Index};
  for (const auto& rule : WindowsFontRules())
    for (TFontStyle style : kFontStyles) {
      TFaceRef face;
      ASSERT_TRUE(MatchFontRule(rule, style, face)) << rule.Names.front() << " " << StyleName(style);
      for (const auto& name : rule.Names) EXPECT_EQ((faceOf[{name, style}]), face) << name << " " << StyleName(style);
    }
  auto face = [&](const char* name, TFontStyle style = TFontStyle::Regular) { return faceOf[{name, style}]; };
  EXPECT_EQ(face("黑体"), face("_sans"));
  EXPECT_EQ(face("宋体"), face("_serif"));
  EXPECT_NE(face("_serif"), face("_sans"));
  EXPECT_NE(face("_serif").File.find("Serif"), std::string::npos) << face("_serif").File;
  EXPECT_EQ(plan.Defaults.at("sans"), std::vector<std::string>{"_sans"});
  EXPECT_EQ(plan.Defaults.at("serif"), std::vector<std::string>{"_serif"});
  // This machine has faces with Chinese glyphs: nothing to warn of.
  EXPECT_TRUE(plan.WithoutChinese.empty());
  EXPECT_TRUE(DescribeFace(faceOf[{"宋体", TFontStyle::Regular}]).Chinese);
  EXPECT_FALSE(DescribeFace(faceOf[{"宋体", TFontStyle::Regular}]).Family.empty());

  // Bold: another face, from another file for the Chinese ones. Italic: the
  // upright face with Chinese glyphs for Chinese and generic names, a face
  // of its own (Latin) for the Latin names.
  for (const char* name : {"宋体", "黑体", "_sans", "Arial", "Times New Roman", "Courier New"}) {
    EXPECT_NE(face(name, TFontStyle::Bold), face(name)) << name;
    EXPECT_NE(face(name, TFontStyle::BoldItalic), face(name, TFontStyle::Italic)) << name;
  }
  EXPECT_NE(face("宋体", TFontStyle::Bold).File, face("宋体").File);
  EXPECT_EQ(face("宋体", TFontStyle::Italic), face("宋体"));
  EXPECT_EQ(face("_sans", TFontStyle::Italic), face("_sans"));
  EXPECT_EQ(face("黑体", TFontStyle::BoldItalic), face("黑体", TFontStyle::Bold));
  for (const char* name : {"Arial", "Times New Roman", "Courier New"}) {
    EXPECT_NE(face(name, TFontStyle::Italic), face(name)) << name;
    EXPECT_NE(face(name, TFontStyle::Italic).File.find("Italic"), std::string::npos) << face(name, TFontStyle::Italic).File;
  }

  for (const auto& file : plan.Files) {
    const std::string source = test::ReadFile(file.File);
    const std::vector<TFontStyle> sourceStyles = FontStyles(source);
    const std::string built = BuildAliasCollection(source, file.Faces);
    std::vector<std::string> names;
    std::vector<TFontStyle> styles;
    for (const auto& f : file.Faces) {
      names.push_back(f.Name);
      styles.push_back(f.Style);
      // A face found for a weight has it; only slants may be lent.
      EXPECT_EQ(IsBold(sourceStyles.at(size_t(f.Index))), IsBold(f.Style)) << file.File << " " << f.Name;
    }
    EXPECT_EQ(FontFullNames(built), names) << file.File;
    EXPECT_EQ(FontStyles(built), styles) << file.File;
  }
}

namespace {

// The file of an installed face of the family in a weight; "" for none.
std::string InstalledFile(const char* family, int weight) {
  FcPattern* pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family, FC_WEIGHT, FcTypeInteger, weight,
                                      static_cast<char*>(nullptr));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  std::string file;
  FcChar8* f = nullptr;
  if (set && set->nfont > 0 && FcPatternGetString(set->fonts[0], FC_FILE, 0, &f) == FcResultMatch)
    file = reinterpret_cast<const char*>(f);
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return file;
}

// fontconfig's configuration for the length of a scope: the fonts of one
// folder only, without the system's aliases.
class TFontFolder {
 public:
  explicit TFontFolder(const std::filesystem::path& dir) : FSaved(FcConfigReference(nullptr)) {
    FcConfig* config = FcConfigCreate();
    FcConfigBuildFonts(config);
    FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(dir.c_str()));
    FcConfigSetCurrent(config);
    FcConfigDestroy(config);  // the current configuration holds it
  }
  ~TFontFolder() {
    FcConfigSetCurrent(FSaved);
    FcConfigDestroy(FSaved);
  }
  TFontFolder(const TFontFolder&) = delete;
  TFontFolder& operator=(const TFontFolder&) = delete;

 private:
  FcConfig* FSaved;
};

}  // namespace

// fontconfig ranks the family above the weight, so a family without a bold
// face (as AR PL UKai, for 楷体) is found for bold in its regular weight,
// which the runtime does not embolden. Against a serif family with only its
// regular face and a sans family with both: bold goes on to the first later
// family with a bold face, and keeps the preferred family's face where no
// later family has one.
TEST(FontRules, BoldPassesOverAFamilyWithoutABoldFace) {
  const std::string serif = InstalledFile("Noto Serif CJK SC", FC_WEIGHT_REGULAR),
                    sans = InstalledFile("Noto Sans CJK SC", FC_WEIGHT_REGULAR),
                    sansBold = InstalledFile("Noto Sans CJK SC", FC_WEIGHT_BOLD);
  if (serif.empty() || sans.empty() || sansBold.empty()) GTEST_SKIP() << "the Noto CJK faces are not installed";
  const test::TTempDir dir("devicefonts");
  std::filesystem::create_symlink(serif, dir / "serif-regular.ttc");
  std::filesystem::create_symlink(sans, dir / "sans-regular.ttc");
  std::filesystem::create_symlink(sansBold, dir / "sans-bold.ttc");
  const TFontFolder folder(dir.Path());

  using enum TFontStyle;
  const std::vector<std::string> serifFirst{"Noto Serif CJK SC", "Noto Sans CJK SC"},
      sansFirst{"Noto Sans CJK SC", "Noto Serif CJK SC"}, serifOnly{"Noto Serif CJK SC"};
  const struct {
    const std::vector<std::string>* families;
    TFontStyle style;
    const char* file;
  } cases[] = {
      {&serifFirst, Regular, "serif-regular.ttc"}, {&serifFirst, Italic, "serif-regular.ttc"},
      {&serifFirst, Bold, "sans-bold.ttc"},        {&serifFirst, BoldItalic, "sans-bold.ttc"},
      {&sansFirst, Regular, "sans-regular.ttc"},   {&sansFirst, Bold, "sans-bold.ttc"},
      {&serifOnly, Bold, "serif-regular.ttc"},
  };
  for (const auto& c : cases) {
    const TFontNameRule rule{{"X"}, *c.families, TItalicSource::Upright};
    TFaceRef face;
    ASSERT_TRUE(MatchFontRule(rule, c.style, face)) << c.families->front() << " " << StyleName(c.style);
    EXPECT_EQ(std::filesystem::path(face.File).filename().string(), c.file)
        << c.families->front() << " " << StyleName(c.style);
  }
}

// The README's font section shows the table as it is.
TEST(FontRules, ReadmeShowsTheTable) {
  const std::string readme = test::ReadFile(SOURCE_DIR "/README.md");
  const std::string begin = "<!-- font table -->\n", end = "<!-- end of font table -->";
  const size_t from = readme.find(begin), to = readme.find(end);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  EXPECT_EQ(readme.substr(from + begin.size(), to - from - begin.size()), FontTableMarkdown())
      << "README.md's font table, as the table has it now:\n"
      << FontTableMarkdown();
}
namespace {

TEST(FontRules, ChineseNamesWithoutAChineseFaceGetOneWarning) {
  std::set<std::string> chinese;
  for (const auto& rule : WindowsFontRules())
    if (IsChineseRule(rule)) chinese.insert(rule.Names.front());
  EXPECT_EQ(chinese, (std::set<std::string>{"宋体", "黑体", "楷体"}));

  TDeviceFontPlan plan;
  plan.WithoutChinese = {{"宋体", "\"Liberation Serif\" (/f/serif.ttf)"},
                         {"SimSun", "\"Liberation Serif\" (/f/serif.ttf)"},
                         {"黑体", "\"Liberation Sans\" (/f/sans.ttf)"}};
  const std::string tail = "; Chinese text in these fonts will not show (install fonts-noto-cjk)";
  const std::set<std::string> one{"宋体", "Arial", "_sans"}, latin{"Arial"};
  EXPECT_EQ(ChineseFontWarning(plan, &one),
            "no installed font has Chinese glyphs: \"宋体\" gets \"Liberation Serif\" (/f/serif.ttf)" + tail);
  EXPECT_EQ(ChineseFontWarning(plan, &latin), "") << "a movie without Chinese names is not warned";
  EXPECT_EQ(ChineseFontWarning(plan, nullptr),
            "no installed font has Chinese glyphs: \"SimSun\" gets \"Liberation Serif\" (/f/serif.ttf), "
            "\"宋体\" gets \"Liberation Serif\" (/f/serif.ttf), \"黑体\" gets \"Liberation Sans\" (/f/sans.ttf)" + tail)
      << "names unknown: every one";
}

}  // namespace
