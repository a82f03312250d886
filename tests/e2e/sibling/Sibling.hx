// Shows what it loads from beside itself: the stage turns the colour that
// "colour.txt" names (six hex digits), or red when that cannot be read or
// when a file outside its folder could be.
import flash.display.Sprite;
import flash.events.Event;
import flash.events.IOErrorEvent;
import flash.events.SecurityErrorEvent;
import flash.net.URLLoader;
import flash.net.URLRequest;
import flash.Lib;

class Sibling extends Sprite {
  static inline var FAILED = 0xE00000;

  static function main() {
    Lib.current.addChild(new Sibling());
  }

  function new() {
    super();
    fill(0x808080);
    load("../outside.txt", function(_) fill(FAILED), loadColour);
  }

  function loadColour() {
    load("colour.txt", function(text) fill(Std.parseInt("0x" + StringTools.trim(text))), function() fill(FAILED));
  }

  function load(address:String, done:String->Void, failed:Void->Void) {
    var loader = new URLLoader();
    loader.addEventListener(Event.COMPLETE, function(_) done(Std.string(loader.data)));
    loader.addEventListener(IOErrorEvent.IO_ERROR, function(_) failed());
    loader.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(_) failed());
    try {
      loader.load(new URLRequest(address));
    } catch (e:Dynamic) {
      failed();
    }
  }

  function fill(colour:Int) {
    graphics.clear();
    graphics.beginFill(colour);
    graphics.drawRect(0, 0, 640, 480);
    graphics.endFill();
  }
}
