#include "player/MovieEffects.h"

#include <cstdint>
#include <optional>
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

// Bits from the most significant down, as SWF records pack them.
class TBits {
 public:
  explicit TBits(std::string_view data, size_t at) : FData(data), FBit(at * 8) {}
  // nullopt past the end.
  std::optional<uint32_t> Take(unsigned n) {
    if (n > 32 || FBit + n > FData.size() * 8) return std::nullopt;
    uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i, ++FBit)
      v = (v << 1) | ((static_cast<unsigned char>(FData[FBit / 8]) >> (7 - FBit % 8)) & 1u);
    return v;
  }
  bool Skip(uint64_t n) {
    if (FBit + n > FData.size() * 8) return false;
    FBit += n;
    return true;
  }
  size_t ByteAfter() const { return (FBit + 7) / 8; }

 private:
  std::string_view FData;
  uint64_t FBit;
};

// Skips a MATRIX and then a CXFORMWITHALPHA from `at`; the byte after
// them, or nullopt when they run past the data.
std::optional<size_t> SkipMatrixAndColour(std::string_view data, size_t at) {
  TBits bits(data, at);
  for (int part = 0; part < 2; ++part) {  // scale, rotation: present or not
    const auto has = bits.Take(1);
    if (!has) return std::nullopt;
    if (*has) {
      const auto n = bits.Take(5);
      if (!n || !bits.Skip(2u * *n)) return std::nullopt;
    }
  }
  const auto translate = bits.Take(5);
  if (!translate || !bits.Skip(2u * *translate)) return std::nullopt;
  TBits colour(data, bits.ByteAfter());
  const auto add = colour.Take(1), mult = colour.Take(1), n = colour.Take(4);
  if (!add || !mult || !n) return std::nullopt;
  if (!colour.Skip(4u * *n * (*add + *mult))) return std::nullopt;
  return colour.ByteAfter();
}

}  // namespace

bool ButtonUsesEffects(std::string_view data) {
  size_t at = 5;  // the button's id, its menu flag, the offset of its actions
  for (;;) {
    if (at >= data.size()) return true;
    const auto flags = static_cast<unsigned char>(data[at]);
    if (flags == 0) return false;       // the end of the records
    if (flags & 0x30) return true;      // a blend mode or a filter list
    at += 5;                            // flags, character, depth
    const auto next = SkipMatrixAndColour(data, at);
    if (!next) return true;
    at = *next;
  }
}

bool BinaryDataIsMovie(std::string_view data) {
  if (data.size() < 9) return false;  // the tag's id and a reserved word, then the data
  const std::string_view head = data.substr(6, 3);
  return head == "FWS" || head == "CWS" || head == "ZWS";
}

}  // namespace vantaro
