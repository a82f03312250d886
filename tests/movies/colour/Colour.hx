// Fills the stage with 0x22AA44, then asks for full screen on frame 10 and
// leaves it on frame 20.
import flash.Lib;
import flash.events.Event;

class Colour {
  static var frame = 0;

  static function main() {
    var g = Lib.current.graphics;
    g.beginFill(0x22AA44);
    g.drawRect(0, 0, 320, 240);
    g.endFill();
    Lib.current.addEventListener(Event.ENTER_FRAME, function(_) {
      frame++;
      if (frame == 10) Lib.fscommand("fullscreen", "true");
      if (frame == 20) Lib.fscommand("fullscreen", "false");
    });
  }
}
