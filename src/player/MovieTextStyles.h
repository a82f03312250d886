#pragma once
// Which weights and slants the text of a movie may use. A face of another
// weight is as large as the regular one (a bold face with Chinese glyphs is
// 20 to 27 MB, kept whole by the runtime), so it is given only to movies
// that may ask for it. Read from a movie's uncompressed bytes; a miss
// draws that text in the regular face, a false find costs memory only.
#include <string_view>

#include "player/DeviceFonts.h"

namespace vantaro {

struct TTextStyles {
  bool Bold = false;
  bool Italic = false;

  bool Uses(TFontStyle style) const { return (!IsBold(style) || Bold) && (!IsItalic(style) || Italic); }
  TTextStyles& operator|=(const TTextStyles& o) {
    Bold |= o.Bold;
    Italic |= o.Italic;
    return *this;
  }
  bool operator==(const TTextStyles&) const = default;
};

// What an uncompressed movie body may ask for: bold or italic device fonts
// (font definition flags), HTML tags (<b>, <i>), the format properties and
// style names ("bold", "italic", in any case), and text formats built with
// the bold or italic argument (the constructor's arguments in AS3 code; any
// text format in AS1/2 code).
TTextStyles TextStylesIn(std::string_view body);

}  // namespace vantaro
