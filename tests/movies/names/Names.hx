// Calls functions whose names differ in case or are JavaScript code, tries a
// javascript: address, and says "done" at the end.
import flash.Lib;
import flash.external.ExternalInterface;
import flash.net.URLRequest;

class Names {
  static function main() {
    Lib.fscommand("available", ExternalInterface.available ? "true" : "false");
    ExternalInterface.call("onEndApplication");
    ExternalInterface.call("alert(1)//");
    ExternalInterface.call("document.title='x'");
    ExternalInterface.call("(function(){document.title='y'})");
    ExternalInterface.call("Other", "a");
    try {
      flash.Lib.getURL(new URLRequest("javascript:document.title='z'"), "_self");
    } catch (e:Dynamic) {}
    Lib.fscommand("done", "");
  }
}
