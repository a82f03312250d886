#include "player/MovieEffects.h"

#include <cstdint>
#include <set>

namespace vantaro {

namespace {

bool IsEffectName(std::string_view name) {
  static const std::set<std::string_view> names{
      // filters, and the bitmaps they are drawn into
      "filters", "BitmapFilter", "BevelFilter", "BlurFilter", "ColorMatrixFilter", "ConvolutionFilter",
      "DisplacementMapFilter", "DropShadowFilter", "GlowFilter", "GradientBevelFilter", "GradientGlowFilter",
      "ShaderFilter", "applyFilter", "generateFilterRect",
      // blend modes
      "blendMode", "blendShader",
      // display objects cached as bitmaps
      "cacheAsBitmap", "cacheAsBitmapMatrix",
      // shaders and Stage3D
      "Shader", "ShaderJob", "beginShaderFill", "lineShaderStyle", "Context3D", "requestContext3D", "stage3Ds",
      "Stage3D"};
  return names.count(name) > 0;
}

}  // namespace

void TEffectUse::Name(std::string_view name) {
  FEffect |= IsEffectName(name);
  FDraw |= name == "draw" || name == "drawWithQuality";
  FBitmap |= name == "BitmapData" || name == "bitmapData";
}

void TEffectUse::Text(std::string_view text) {
  for (std::string_view package : {"flash.filters", "flash.display3D", "flash.display.Shader"})
    if (text.find(package) != std::string_view::npos) FEffect = true;
  if (text.find("flash.display.BitmapData") != std::string_view::npos) FBitmap = true;
  Name(text);
}

const std::vector<std::string>& EffectNeedles() {
  // ActionScript 2 reaches filters and bitmaps through the packages'
  // names ("flash", "filters", "BlurFilter"), blend modes and cached
  // bitmaps through property names.
  static const std::vector<std::string> needles{"filters", "blendmode", "cacheasbitmap", "bitmapdata",
                                                "shader",  "display3d", "stage3d"};
  return needles;
}

bool PlacementUsesEffects(std::string_view data) {
  if (data.size() < 2) return true;
  // The second flag byte: cacheAsBitmap, blend mode, filter list.
  return (static_cast<unsigned char>(data[1]) & 0x07) != 0;
}

namespace {

struct EShort {};  // a record runs past the data

// SWF records: bytes, and bit fields from the most significant bit down;
// any read past the end throws EShort.
class TRecords {
 public:
  explicit TRecords(std::string_view data) : FData(data) {}
  uint32_t Bits(unsigned n) {
    if (FBit + n > FData.size() * 8) throw EShort{};
    uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i, ++FBit)
      v = (v << 1) | ((static_cast<unsigned char>(FData[FBit / 8]) >> (7 - FBit % 8)) & 1u);
    return v;
  }
  void SkipBits(uint64_t n) {
    if (n > FData.size() * 8 - FBit) throw EShort{};
    FBit += n;
  }
  void Align() { FBit = (FBit + 7) / 8 * 8; }
  uint8_t U8() {
    Align();
    return static_cast<uint8_t>(Bits(8));
  }
  uint16_t U16() {
    const uint16_t low = U8();
    return static_cast<uint16_t>(low | (U8() << 8));
  }
  void SkipBytes(size_t n) {
    Align();
    SkipBits(uint64_t(n) * 8);
  }

 private:
  std::string_view FData;
  uint64_t FBit = 0;
};

void SkipRect(TRecords& r) {
  r.SkipBits(4u * r.Bits(5));
  r.Align();
}

void SkipMatrix(TRecords& r) {
  for (int part = 0; part < 2; ++part)  // scale, rotation: present or not
    if (r.Bits(1)) r.SkipBits(2u * r.Bits(5));
  r.SkipBits(2u * r.Bits(5));  // translation
  r.Align();
}

void SkipColourTransformWithAlpha(TRecords& r) {
  const uint32_t add = r.Bits(1), mult = r.Bits(1), n = r.Bits(4);
  r.SkipBits(4u * n * (add + mult));
  r.Align();
}

// Three or more stops on one ratio: the full renderer shows the middle
// ones as a thin band (as the original player does), the plain one skips
// them.
bool SharedRatios(const std::vector<uint8_t>& ratios) {
  std::vector<int> count(256, 0);
  for (uint8_t ratio : ratios)
    if (++count[ratio] >= 3) return true;
  return false;
}

// The kinds of shape definition, for the sizes of what they hold.
struct TShapeKind {
  unsigned Code;
  bool Morph() const { return Code == 46 || Code == 84; }
  bool Alpha() const { return Code == 32 || Code == 83 || Morph(); }  // colours with alpha
  bool Styles2() const { return Code == 83 || Code == 84; }          // line styles with fills
  bool ExtendedCounts() const { return Code != 2; }
};

// A fill style; true when its gradient has shared ratios.
bool FillStyle(TRecords& r, const TShapeKind& kind) {
  const uint8_t type = r.U8();
  const size_t colour = kind.Morph() ? 8 : kind.Alpha() ? 4 : 3;
  if (type == 0x00) {
    r.SkipBytes(colour);
    return false;
  }
  if (type == 0x10 || type == 0x12 || type == 0x13) {
    SkipMatrix(r);
    if (kind.Morph()) SkipMatrix(r);
    const unsigned n = r.U8() & 0x0F;  // spread and interpolation, then the count
    std::vector<uint8_t> start, end;
    for (unsigned i = 0; i < n; ++i) {
      start.push_back(r.U8());
      r.SkipBytes(kind.Morph() ? 4 : colour);
      if (kind.Morph()) {
        end.push_back(r.U8());
        r.SkipBytes(4);
      }
    }
    if (type == 0x13) r.SkipBytes(kind.Morph() ? 4 : 2);  // the focal point(s)
    return SharedRatios(start) || SharedRatios(end);
  }
  if (type >= 0x40 && type <= 0x43) {
    r.U16();
    SkipMatrix(r);
    if (kind.Morph()) SkipMatrix(r);
    return false;
  }
  throw EShort{};  // not a fill style: nothing after it can be read
}

unsigned StyleCount(TRecords& r, const TShapeKind& kind) {
  const unsigned n = r.U8();
  return n == 0xFF && kind.ExtendedCounts() ? r.U16() : n;
}

bool FillStyles(TRecords& r, const TShapeKind& kind) {
  bool shared = false;
  for (unsigned n = StyleCount(r, kind); n; --n) shared |= FillStyle(r, kind);
  return shared;
}

bool LineStyles(TRecords& r, const TShapeKind& kind) {
  bool shared = false;
  for (unsigned n = StyleCount(r, kind); n; --n) {
    r.SkipBytes(kind.Morph() ? 4 : 2);  // width(s)
    if (!kind.Styles2()) {
      r.SkipBytes(kind.Morph() ? 8 : kind.Alpha() ? 4 : 3);
      continue;
    }
    const uint8_t first = r.U8();
    r.U8();
    if (((first >> 4) & 3) == 2) r.U16();  // miter joins: their limit
    if (first & 0x08)
      shared |= FillStyle(r, kind);
    else
      r.SkipBytes(kind.Morph() ? 8 : 4);
  }
  return shared;
}

// A shape's records after its styles, with the further styles that some
// of them bring.
bool ShapeRecords(TRecords& r, const TShapeKind& kind) {
  bool shared = false;
  unsigned fillBits = r.Bits(4), lineBits = r.Bits(4);
  for (;;) {
    if (r.Bits(1)) {  // an edge: straight (general, or vertical or horizontal) or curved
      const bool straight = r.Bits(1);
      const unsigned n = r.Bits(4) + 2;
      if (!straight)
        r.SkipBits(4u * n);
      else if (r.Bits(1))
        r.SkipBits(2u * n);
      else
        r.SkipBits(1u + n);
      continue;
    }
    const uint32_t flags = r.Bits(5);  // new styles, line, fill 1, fill 0, move
    if (flags == 0) return shared;
    if (flags & 0x01) r.SkipBits(2u * r.Bits(5));
    if (flags & 0x02) r.SkipBits(fillBits);
    if (flags & 0x04) r.SkipBits(fillBits);
    if (flags & 0x08) r.SkipBits(lineBits);
    if (flags & 0x10) {
      shared |= FillStyles(r, kind) | LineStyles(r, kind);
      fillBits = r.Bits(4);
      lineBits = r.Bits(4);
    }
  }
}

}  // namespace

bool ShapeDrawsDifferently(unsigned code, std::string_view data) {
  const TShapeKind kind{code};
  try {
    TRecords r(data);
    r.U16();  // its id
    SkipRect(r);
    if (kind.Morph()) {
      SkipRect(r);
      if (code == 84) {
        SkipRect(r);
        SkipRect(r);
        r.U8();
      }
      r.SkipBytes(4);  // where its end edges are
      // The edges of a morph shape bring no styles of their own.
      return FillStyles(r, kind) | LineStyles(r, kind);
    }
    if (code == 83) {
      SkipRect(r);
      r.U8();
    }
    return FillStyles(r, kind) | LineStyles(r, kind) | ShapeRecords(r, kind);
  } catch (const EShort&) {
    return true;
  }
}

bool ButtonUsesEffects(std::string_view data) {
  try {
    TRecords r(data);
    r.SkipBytes(5);  // the button's id, its menu flag, the offset of its actions
    for (;;) {
      const uint8_t flags = r.U8();
      if (flags == 0) return false;   // the end of the records
      if (flags & 0x30) return true;  // a blend mode or a filter list
      r.SkipBytes(4);                 // character, depth
      SkipMatrix(r);
      SkipColourTransformWithAlpha(r);
    }
  } catch (const EShort&) {
    return true;
  }
}

bool StartsAsMovie(std::string_view bytes) {
  return bytes.size() >= 3 && (bytes[0] == 'F' || bytes[0] == 'C' || bytes[0] == 'Z') && bytes[1] == 'W' &&
         bytes[2] == 'S';
}

bool BinaryDataIsMovie(std::string_view data) {
  return data.size() > 6 && StartsAsMovie(data.substr(6));  // the tag's id and a reserved word, then the data
}

}  // namespace vantaro
