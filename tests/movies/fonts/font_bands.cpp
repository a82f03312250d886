// Writes the bands of the fonts movie from the player's font table, so that
// the movie and its end-to-end check show every name the player serves and
// follow the table when it changes. One band of 40 stage rows per name, with
// a Chinese line, then a Latin line in _sans and one in _serif.
//
//   movie_font_bands FontBands.hx fonts.hxml fonts.bands
//
// FontBands.hx is the movie's list, fonts.hxml its stage header (its height
// is the bands'), fonts.bands the same list as "font<TAB>chinese|latin"
// lines, top to bottom, for the scripts.
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "player/DeviceFonts.h"

namespace {

constexpr int kBand = 40, kWidth = 640;

struct TBand {
  std::string Font;
  bool Latin = false;
};

std::vector<TBand> Bands() {
  std::vector<TBand> bands;
  for (const auto& rule : vantaro::WindowsFontRules())
    for (const auto& name : rule.Names) bands.push_back({name, false});
  bands.push_back({"_sans", true});
  bands.push_back({"_serif", true});
  return bands;
}

std::string HaxeString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) std::cerr << "movie_font_bands: cannot write " << path << "\n";
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: movie_font_bands FontBands.hx fonts.hxml fonts.bands\n";
    return 2;
  }
  const std::vector<TBand> bands = Bands();
  std::string hx =
      "// Made by movie_font_bands from the player's font table.\n"
      "class FontBands {\n"
      "  public static final BANDS:Array<{font:String, latin:Bool}> = [\n";
  std::string list;
  for (const auto& b : bands) {
    // A line each: a name with a tab or line break would shift the bands.
    if (b.Font.find_first_of("\t\r\n") != std::string::npos) {
      std::cerr << "movie_font_bands: a font name holds a tab or line break\n";
      return 1;
    }
    hx += "    {font: " + HaxeString(b.Font) + ", latin: " + (b.Latin ? "true" : "false") + "},\n";
    list += b.Font + (b.Latin ? "\tlatin\n" : "\tchinese\n");
  }
  hx += "  ];\n}\n";
  const std::string hxml =
      "-swf-header " + std::to_string(kWidth) + ":" + std::to_string(kBand * int(bands.size())) + ":30:FFFFFF\n";
  return Write(argv[1], hx) && Write(argv[2], hxml) && Write(argv[3], list) ? 0 : 1;
}
