// Calls OnEndApplication once with arguments of every kind, then once
// without arguments.
import flash.Lib;
import flash.external.ExternalInterface;

class EndApp {
  static function main() {
    var g = Lib.current.graphics;
    g.beginFill(0x2244AA);
    g.drawRect(0, 0, 320, 240);
    g.endFill();
    var list:Array<Dynamic> = [1, "two"];
    var object:Dynamic = {k: "v"};
    ExternalInterface.call("OnEndApplication", "text <&>\"'", 42, 3.5, true, false, null, list, object);
    ExternalInterface.call("OnEndApplication");
  }
}
