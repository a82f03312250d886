// Heavy vector animation for the frame-cost benchmark, 800x600 at 30 fps:
// 240 gradient-filled shapes that turn, scale and travel every frame, 40 of
// them drawn anew each frame (new outlines and gradients to tessellate), and
// a fixed 0x10E0A0 block around the centre of the stage (also where the
// screen's centre falls when the stage is scaled from its top left corner)
// by which the benchmark knows that the movie shows.
import flash.Lib;
import flash.display.GradientType;
import flash.display.Shape;
import flash.events.Event;
import flash.geom.Matrix;

class Vectors {
  static inline var COUNT = 240;
  static inline var REDRAWN = 40;
  static var seed = 12345;
  static var frame = 0;

  static function random():Float {
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF;
    return seed / 0x7FFFFFFF;
  }

  static function colour():Int {
    return (Std.int(random() * 255) << 16) | (Std.int(random() * 255) << 8) | Std.int(random() * 255);
  }

  static function draw(s:Shape, i:Int, phase:Float) {
    var g = s.graphics;
    g.clear();
    var m = new Matrix();
    var r = 20 + (i * 7) % 40;
    m.createGradientBox(r * 2, r * 2, phase, -r, -r);
    g.lineStyle(1 + i % 3, colour(), 0.8);
    g.beginGradientFill(i % 2 == 0 ? GradientType.LINEAR : GradientType.RADIAL, [colour(), colour(), colour()],
      [1, 0.7, 1], [0, 128, 255], m);
    // A star with curved edges: many points to tessellate.
    var points = 5 + i % 7;
    for (k in 0...points * 2 + 1) {
      var a = k * Math.PI / points + phase;
      var rr = k % 2 == 0 ? r : r * (0.4 + 0.3 * Math.sin(phase + i));
      var x = Math.cos(a) * rr, y = Math.sin(a) * rr;
      if (k == 0) g.moveTo(x, y) else g.curveTo(Math.cos(a - 0.3) * rr * 1.2, Math.sin(a - 0.3) * rr * 1.2, x, y);
    }
    g.endFill();
  }

  static function main() {
    var root = Lib.current;
    var shapes = new Array<Shape>();
    for (i in 0...COUNT) {
      var s = new Shape();
      draw(s, i, 0);
      root.addChild(s);
      shapes.push(s);
    }
    var marker = new Shape();
    marker.graphics.beginFill(0x10E0A0);
    marker.graphics.drawRect(350, 250, 180, 100);
    marker.graphics.endFill();
    root.addChild(marker);
    root.addEventListener(Event.ENTER_FRAME, function(_) {
      frame++;
      var t = frame / 30.0;
      for (i in 0...COUNT) {
        var s = shapes[i];
        s.x = 400 + Math.sin(t * (0.5 + i % 5 * 0.1) + i) * (100 + i % 300);
        s.y = 300 + Math.cos(t * (0.7 + i % 3 * 0.1) + i * 0.5) * (80 + i % 220);
        s.rotation = (frame * (1 + i % 4) + i * 10) % 360;
        s.scaleX = s.scaleY = 0.6 + 0.4 * Math.sin(t + i);
        s.alpha = 0.5 + 0.5 * Math.abs(Math.sin(t * 0.5 + i));
      }
      for (k in 0...REDRAWN) {
        var i = (frame * REDRAWN + k) % COUNT;
        draw(shapes[i], i, t);
      }
    });
  }
}
