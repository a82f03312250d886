// A movie for the bounded cases: fills the stage with one colour and, from
// half a second on, asks the player for more than it may take.
//   fontbomb  eight requests at once for a font address of 900,000 members
//   flood     about 100,000 fscommand calls a second, without end
//   call20    one ExternalInterface call with a 20 MB string
//   call100   the same with 100 MB
import flash.display.Sprite;
import flash.events.Event;
import flash.events.IOErrorEvent;
import flash.events.SecurityErrorEvent;
import flash.external.ExternalInterface;
import flash.net.URLLoader;
import flash.net.URLRequest;
import flash.Lib;

class Bounds extends Sprite {
  static inline var COLOUR = 0x3060C0;
  var frames = 0;
  var loaders:Array<URLLoader> = [];

  static function main() {
    Lib.current.addChild(new Bounds());
  }

  function new() {
    super();
    graphics.beginFill(COLOUR);
    graphics.drawRect(0, 0, 640, 480);
    graphics.endFill();
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  static function text(n:Int):String {
    var s = "x";
    while (s.length < n) s += s;
    return s.substr(0, n);
  }

  function onFrame(_) {
    ++frames;
    #if flood
    if (frames < 15) return;
    // 30 frames a second.
    for (i in 0...3400) Lib.fscommand("flood", "x");
    #else
    if (frames != 15) return;
    #if fontbomb
    var members = new StringBuf();
    members.add("0");
    for (i in 1...900000) members.add(",0");
    var address = "vantaro://player/font/0/" + members.toString();
    for (i in 0...8) {
      var loader = new URLLoader();
      loader.addEventListener(IOErrorEvent.IO_ERROR, function(_) {});
      loader.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(_) {});
      loader.addEventListener(Event.COMPLETE, function(_) {});
      loaders.push(loader);
      loader.load(new URLRequest(address));
    }
    #elseif call20
    ExternalInterface.call("Report", text(20 * 1000 * 1000));
    #elseif call100
    ExternalInterface.call("Report", text(100 * 1000 * 1000));
    #end
    #end
  }
}
