#pragma once
// Device fonts for the SWF runtime. Presentations name Windows fonts
// ("宋体", "Microsoft YaHei", "Arial"...) or the generic "_sans", "_serif",
// "_typewriter"; the runtime only knows fonts it is given as files, by their
// full names. Each name is matched to an installed face with fontconfig, and
// every face is served inside a font collection whose member faces carry the
// movie's names, so the same glyph data answers to several names.
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vantaro {

// One name a movie may ask for, and what to look for in its place.
struct TFontNameRule {
  std::vector<std::string> Names;     // the names movies use
  std::vector<std::string> Families;  // fontconfig families, best first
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

// A served font file: the faces to take from one installed file and the name
// each of them gets.
struct TFontPlanFile {
  std::string File;
  std::vector<std::pair<int, std::string>> Faces;  // face index, name
};

// What the runtime gets: the files to load and its default font lists.
struct TDeviceFontPlan {
  std::vector<TFontPlanFile> Files;
  std::map<std::string, std::vector<std::string>> Defaults;  // "sans" -> names
  // The Chinese names whose face holds no Chinese glyphs (no such face is
  // installed), each with a description of the face it got.
  std::map<std::string, std::string> WithoutChinese;
};

// Whether a rule is for Chinese fonts: one of its names is not plain ASCII.
bool IsChineseRule(const TFontNameRule& rule);

// What fontconfig knows of an installed face.
struct TFaceInfo {
  std::string Family;    // empty when fontconfig does not list the face
  bool Chinese = false;  // it holds common Chinese characters
};
TFaceInfo DescribeFace(const TFaceRef& face);

// One warning line for the Chinese names of `names` (every name for nullopt)
// that got a face without Chinese glyphs, naming each with its face; "" when
// there are none.
std::string ChineseFontWarning(const TDeviceFontPlan& plan, const std::set<std::string>* names);

// Finds the installed regular face for a rule with fontconfig, one that
// also covers Chinese where such a face is installed; false when nothing
// usable (TrueType or OpenType) is installed.
bool MatchFontRule(const TFontNameRule& rule, TFaceRef& face);

// Matches every rule of the table and groups the faces by file. The default
// lists: "sans" -> {"_sans"}, "serif" -> {"_serif"}, "typewriter" ->
// {"_typewriter"}, each present only when matched.
TDeviceFontPlan PlanDeviceFonts();

struct TFontFormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Builds a font collection (TrueType collection, version 1) from a font file
// (single face or collection): one member per (face index, name), each the
// source face with a naming table that calls it by that name. Tables are
// shared between the members, never copied twice. Throws TFontFormatError
// for a file that is not a well-formed font or an index it does not have.
std::string BuildAliasCollection(std::string_view font, const std::vector<std::pair<int, std::string>>& faces);

// The full name (name id 4, Windows Unicode) of each face of a font file or
// collection, for tests and diagnostics.
std::vector<std::string> FontFullNames(std::string_view font);

}  // namespace vantaro
