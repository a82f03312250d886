// Device text in bold and italic: one band of 40 pixels per line, black on
// white. The same words in _sans and 宋体, regular then bold; a Latin line
// in Times New Roman and Arial, regular then italic. The styles are set
// through the text format's constructor, as most movies do.
import flash.Lib;
import flash.text.TextField;
import flash.text.TextFormat;

class Styles {
  static function line(font:String, bold:Bool, italic:Bool, text:String, y:Int) {
    var t = new TextField();
    t.defaultTextFormat = new TextFormat(font, 24, 0x000000, bold, italic);
    t.x = 10;
    t.y = y;
    t.width = 620;
    t.height = 40;
    t.selectable = false;
    t.text = text;
    Lib.current.addChild(t);
  }

  static function main() {
    final words = "演示文稿标题 Slide Title";
    final latin = "Hamburgefonstiv Quartz";
    line("_sans", false, false, words, 0);
    line("_sans", true, false, words, 40);
    line("宋体", false, false, words, 80);
    line("宋体", true, false, words, 120);
    line("Times New Roman", false, false, latin, 160);
    line("Times New Roman", false, true, latin, 200);
    line("Arial", false, false, latin, 240);
    line("Arial", false, true, latin, 280);
  }
}
