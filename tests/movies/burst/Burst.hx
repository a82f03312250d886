// Sends several commands and one call within the same frame.
import flash.Lib;
import flash.external.ExternalInterface;

class Burst {
  static function main() {
    Lib.fscommand("one", "1");
    Lib.fscommand("two", "2");
    ExternalInterface.call("Mid", 1);
    Lib.fscommand("three", "3");
    Lib.fscommand("fullscreen", "true");
    Lib.fscommand("four", "");
  }
}
