// Fills the stage with 0xCC3311 and sends fscommand("tick", n) every third
// frame while it plays.
import flash.Lib;
import flash.events.Event;

class Ticker {
  static var frame = 0;

  static function main() {
    var g = Lib.current.graphics;
    g.beginFill(0xCC3311);
    g.drawRect(0, 0, 320, 240);
    g.endFill();
    Lib.current.addEventListener(Event.ENTER_FRAME, function(_) {
      frame++;
      if (frame % 3 == 0) Lib.fscommand("tick", Std.string(frame));
    });
  }
}
