#pragma once
// Which device-font names a presentation may ask for. The runtime keeps a
// full copy of a font file for every face it is given, and a CJK face is
// tens of megabytes; so a movie gets only the faces of names that occur in
// its movie files. A name is stored as a UTF-8 string in a movie (font
// definitions, text formats, HTML text, script constants), so it is looked
// for in the movie's uncompressed bytes, ASCII letters without case. A
// name only built at run time is missed and gets the default face.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "player/DeviceFonts.h"

namespace vantaro {

// The uncompressed bytes of a movie file (FWS or CWS); nullopt for one that
// cannot be read that way (LZMA, damaged, larger than maxBytes).
std::optional<std::string> UncompressedMovie(std::string_view swf, size_t maxBytes);

// The names of the table (WindowsFontRules) that occur in bytes.
std::set<std::string> FontNamesIn(std::string_view bytes);

// Whether an uncompressed movie body may show text: a static or editable
// text definition among its tags, or a script that names a text class.
bool MovieHasText(std::string_view body);

// The names that the .swf files of a folder (and its subfolders) may ask
// for, with "_sans" (text in an unknown font) and "Times New Roman" (a text
// field's font when it is given none) once one of them may show text;
// nullopt when one of them cannot be read or there are too many bytes to
// look through (then every name is wanted).
std::optional<std::set<std::string>> FontNamesInFolder(const std::string& folder);

// The same for one movie file alone (a bare movie in a folder of unrelated
// files, whose other movies are none of its business).
std::optional<std::set<std::string>> FontNamesInMovie(const std::string& file);

// The plan cut down to the faces named in names (all of them for nullopt).
struct TFontSelection {
  // The plan's files with a kept face: the file's place in the plan and the
  // places of its kept faces in its Faces.
  std::vector<std::pair<size_t, std::vector<size_t>>> Files;
  std::map<std::string, std::vector<std::string>> Defaults;
};
TFontSelection SelectFonts(const TDeviceFontPlan& plan, const std::optional<std::set<std::string>>& names);

}  // namespace vantaro
