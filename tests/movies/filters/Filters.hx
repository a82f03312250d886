// A filter-heavy slide for the renderer benchmark: 24 shapes with glow,
// drop shadow, bevel and blur filters and a radial gradient, turning every
// frame so that each frame is drawn anew.
import flash.Lib;
import flash.display.GradientType;
import flash.display.Shape;
import flash.events.Event;
import flash.filters.BevelFilter;
import flash.filters.BlurFilter;
import flash.filters.DropShadowFilter;
import flash.filters.GlowFilter;
import flash.geom.Matrix;

class Filters {
  static function main() {
    var shapes = [];
    for (i in 0...24) {
      var s = new Shape();
      var m = new Matrix();
      m.createGradientBox(80, 80, 0, -40, -40);
      s.graphics.beginGradientFill(GradientType.RADIAL, [0xFFCC33, 0xCC3311], [1, 1], [0, 255], m);
      s.graphics.drawRoundRect(-40, -40, 80, 80, 20, 20);
      s.graphics.endFill();
      s.x = 70 + (i % 6) * 130;
      s.y = 80 + Std.int(i / 6) * 140;
      s.filters = switch (i % 4) {
        case 0: [new GlowFilter(0x33CCFF, 1, 16, 16, 2, 2)];
        case 1: [new DropShadowFilter(8, 45, 0, 0.8, 10, 10, 1, 2)];
        case 2: [new BevelFilter(6, 45, 0xFFFFFF, 1, 0, 1, 8, 8, 1, 2)];
        default: [new BlurFilter(6, 6, 2)];
      }
      Lib.current.addChild(s);
      shapes.push(s);
    }
    Lib.current.addEventListener(Event.ENTER_FRAME, function(_) {
      for (s in shapes) s.rotation += 3;
    });
  }
}
