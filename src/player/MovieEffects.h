#pragma once
// Whether a movie may draw what only the runtime's full (wgpu) renderer
// draws: filters, blend modes, display objects drawn into bitmaps
// (cacheAsBitmap, BitmapData.draw), shaders and Stage3D; and what it draws
// otherwise (gradients with stops on one ratio). The runtime's plain WebGL
// renderer skips all of these but starts about a second sooner in software
// GL, so a presentation that can use none of them gets it. Every
// doubt counts as use: a false "uses" costs a second, a false "does not"
// loses a picture.
#include <string>
#include <string_view>
#include <vector>

namespace vantaro {

// The effects that ActionScript 3 code may reach, from the names it uses
// (classes, properties, methods) and the strings it pushes, gathered one by
// one. A method named "draw" is only taken for BitmapData's where the code
// also names bitmap data: movies name their own drawing functions so.
class TEffectUse {
 public:
  void Name(std::string_view name);
  // A string may reach a name at run time: obj["filters"],
  // getDefinitionByName("flash.filters.GlowFilter").
  void Text(std::string_view text);
  bool Any() const { return FEffect || (FDraw && FBitmap); }

 private:
  bool FEffect = false;  // a name that reaches an effect by itself
  bool FDraw = false;    // "draw", "drawWithQuality"
  bool FBitmap = false;  // "BitmapData", "bitmapData"
};

// What is looked for, without case, in bytes that are not read as code
// (ActionScript 1 and 2, code not understood): any of these counts.
const std::vector<std::string>& EffectNeedles();

// The data of a PlaceObject3 or PlaceObject4 tag: it sets filters, a blend
// mode or cacheAsBitmap (too short to tell counts as yes).
bool PlacementUsesEffects(std::string_view data);

// The data of a shape definition (DefineShape to DefineShape4, or a morph
// shape's): it has a gradient that the plain renderer draws otherwise than
// the full one, three or more stops on one ratio; also when it cannot be
// read through. Code: the tag's. (Gradients made by scripts are not
// known before they run; they take the plain renderer's way.)
bool ShapeDrawsDifferently(unsigned code, std::string_view data);

// The data of a DefineButton2 tag, or as much of it as was kept: one of its
// states has filters or a blend mode, or the records cannot be read through.
bool ButtonUsesEffects(std::string_view data);

// Bytes that begin as a movie file does ("FWS", "CWS" or "ZWS").
bool StartsAsMovie(std::string_view bytes);

// The data of a DefineBinaryData tag holds a movie, which a script can play
// (Loader.loadBytes) without it being a file of the folder.
bool BinaryDataIsMovie(std::string_view data);

}  // namespace vantaro
