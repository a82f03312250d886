#pragma once
// Device fonts for the SWF runtime. Presentations name Windows fonts
// ("宋体", "Microsoft YaHei", "Arial"...) or the generic "_sans", "_serif",
// "_typewriter"; the runtime only knows fonts it is given as files, by their
// full names. Each name is matched to an installed face with fontconfig, and
// every face is served inside a font collection whose member faces carry the
// movie's names, so the same glyph data answers to several names.
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vantaro {

// The weight and slant of a text run; the runtime asks for a face of each
// name in each of them.
enum class TFontStyle : uint8_t { Regular, Bold, Italic, BoldItalic };
inline constexpr TFontStyle kFontStyles[] = {TFontStyle::Regular, TFontStyle::Bold, TFontStyle::Italic,
                                             TFontStyle::BoldItalic};
constexpr bool IsBold(TFontStyle s) { return s == TFontStyle::Bold || s == TFontStyle::BoldItalic; }
constexpr bool IsItalic(TFontStyle s) { return s == TFontStyle::Italic || s == TFontStyle::BoldItalic; }
const char* StyleName(TFontStyle s);  // "Regular", "Bold", "Italic", "Bold Italic"

// Where a slanted face of a name comes from. No installed face with Chinese
// glyphs has a slanted one.
enum class TItalicSource : uint8_t {
  Upright,  // the upright face with Chinese glyphs, served under the italic name
  Latin,    // the families' italic face, without Chinese glyphs
};

// One name a movie may ask for, and what to look for in its place.
struct TFontNameRule {
  std::vector<std::string> Names;     // the names movies use
  std::vector<std::string> Families;  // fontconfig families, best first
  TItalicSource Italic = TItalicSource::Upright;
};

// The built-in table: Windows names and the generic device fonts.
const std::vector<TFontNameRule>& WindowsFontRules();

// The rule that answers a name (ASCII letters compared without case); null
// for a name no rule knows.
const TFontNameRule* FindFontRule(std::string_view name);

// An installed face: a font file and the face's index in it.
struct TFaceRef {
  std::string File;
  int Index = 0;
  auto operator<=>(const TFaceRef&) const = default;
};

// A member of a served collection: an installed face under a name, marked
// with the style the runtime is to file it under.
struct TPlanFace {
  int Index = 0;  // the face's index in its file
  std::string Name;
  TFontStyle Style = TFontStyle::Regular;
  bool operator==(const TPlanFace&) const = default;
};

// A served font file: the faces to take from one installed file.
struct TFontPlanFile {
  std::string File;
  std::vector<TPlanFace> Faces;
};

// What the runtime gets: the files to load and its default font lists.
struct TDeviceFontPlan {
  std::vector<TFontPlanFile> Files;
  std::map<std::string, std::vector<std::string>> Defaults;  // "sans" -> names
  // The Chinese names whose face holds no Chinese glyphs (no such face is
  // installed), each with a description of the face it got.
  std::map<std::string, std::string> WithoutChinese;
};

// Finds the installed face of a style for a rule with fontconfig: one that
// also covers Chinese where such a face is installed, except for the slanted
// styles of a rule whose italics are Latin (there the slanted face, when one
// is installed). The face found may lack the slant or weight asked for (no
// installed face with Chinese glyphs is slanted); the runtime still gets it
// under the name and style. A bold style passes over a family whose face
// found is lighter to the first later family with a bold face, if any.
// False when nothing usable (TrueType or OpenType) is installed.
bool MatchFontRule(const TFontNameRule& rule, TFontStyle style, TFaceRef& face);

// Whether a rule is for Chinese fonts: one of its names is not plain ASCII.
bool IsChineseRule(const TFontNameRule& rule);

// What fontconfig knows of an installed face.
struct TFaceInfo {
  std::string Family;    // empty when fontconfig does not list the face
  bool Chinese = false;  // it holds common Chinese characters
  bool Bold = false;     // semibold or heavier
};
TFaceInfo DescribeFace(const TFaceRef& face);

// One warning line for the Chinese names of `names` (every name for nullopt)
// that got a face without Chinese glyphs, naming each with its face; "" when
// there are none.
std::string ChineseFontWarning(const TDeviceFontPlan& plan, const std::set<std::string>* names);

// Matches every rule of the table in every style and groups the faces by
// file. The default lists: "sans" -> {"_sans"}, "serif" -> {"_serif"},
// "typewriter" -> {"_typewriter"}, each present only when matched.
TDeviceFontPlan PlanDeviceFonts();

// The table as the README's font section shows it: a Markdown table of one
// row per rule (names, families, bold, italic).
std::string FontTableMarkdown();

struct TFontFormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Builds a font collection (TrueType collection, version 1) from a font file
// (single face or collection): one member per face, each the source face
// with a naming table that calls it by its name and style, and the style's
// weight and slant bits (OS/2 and head tables), which the runtime files it
// under. Tables are shared between the members, never copied twice. Throws
// TFontFormatError for a file that is not a well-formed font or an index it
// does not have.
std::string BuildAliasCollection(std::string_view font, const std::vector<TPlanFace>& faces);

// The style bits of each face of a font file or collection (OS/2 selection
// where present, else head), for tests and diagnostics.
std::vector<TFontStyle> FontStyles(std::string_view font);

// The full name (name id 4, Windows Unicode) of each face of a font file or
// collection, for tests and diagnostics.
std::vector<std::string> FontFullNames(std::string_view font);

}  // namespace vantaro
