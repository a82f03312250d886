// Opens addresses in a new window and in its own window, then says "done"
// on a later frame.
import flash.Lib;
import flash.events.Event;
import flash.net.URLRequest;

class Links {
  static var frame = 0;

  static function main() {
    Lib.getURL(new URLRequest("https://example.com/new?x=1"), "_blank");
    Lib.getURL(new URLRequest("file:///etc/passwd"), "_blank");
    Lib.getURL(new URLRequest("ftp://example.com/f"), "_blank");
    Lib.getURL(new URLRequest("http://example.org/self"), "_self");
    Lib.current.addEventListener(Event.ENTER_FRAME, function(_) {
      frame++;
      if (frame == 15) Lib.fscommand("done", "");
    });
  }
}
