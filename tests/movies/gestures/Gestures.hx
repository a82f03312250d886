// Opens links in new windows: 31 web links at once while starting, then a
// file and an ftp link and five web links on every click, three web links on
// every key. Says "ready" once started and
// "clicked"/"key" with the count after each gesture's links.
import flash.Lib;
import flash.display.Sprite;
import flash.events.Event;
import flash.events.KeyboardEvent;
import flash.events.MouseEvent;
import flash.net.URLRequest;

class Gestures {
  static var frame = 0;
  static var clicks = 0;
  static var keys = 0;

  static function open(url:String) {
    Lib.getURL(new URLRequest(url), "_blank");
  }

  static function main() {
    for (i in 0...31) open("http://127.0.0.1:9/burst?n=" + i);

    // A surface over the whole stage takes the clicks.
    var surface = new Sprite();
    surface.graphics.beginFill(0x3366CC);
    surface.graphics.drawRect(0, 0, 320, 240);
    surface.graphics.endFill();
    Lib.current.addChild(surface);
    surface.addEventListener(MouseEvent.CLICK, function(_) {
      clicks++;
      open("file:///etc/passwd");
      open("ftp://example.com/f");
      for (i in 0...5) open("https://example.com/click?c=" + clicks + "&i=" + i);
      Lib.fscommand("clicked", Std.string(clicks));
    });
    Lib.current.stage.addEventListener(KeyboardEvent.KEY_DOWN, function(_) {
      keys++;
      for (i in 0...3) open("https://example.com/key?k=" + keys + "&i=" + i);
      Lib.fscommand("key", Std.string(keys));
    });
    Lib.current.addEventListener(Event.ENTER_FRAME, function(_) {
      frame++;
      if (frame == 10) Lib.fscommand("ready", "");
    });
  }
}
