// Device text in the font names that Windows presentations use: one band
// of 40 pixels per name, black on white. Each band holds CJK characters
// only, so that a runtime without CJK glyphs leaves it blank; the last two
// bands hold the same Latin line in _sans and _serif.
import flash.Lib;
import flash.text.TextField;
import flash.text.TextFormat;

class Fonts {
  static final NAMES = ["宋体", "SimSun", "黑体", "SimHei", "微软雅黑", "Microsoft YaHei", "楷体", "KaiTi", "_sans",
                        "_serif", "_typewriter", "Arial", "Times New Roman", "Courier New"];

  static function line(font:String, text:String, y:Int) {
    var t = new TextField();
    t.defaultTextFormat = new TextFormat(font, 24, 0x000000);
    t.x = 10;
    t.y = y;
    t.width = 620;
    t.height = 40;
    t.selectable = false;
    t.text = text;
    Lib.current.addChild(t);
  }

  static function main() {
    var y = 0;
    for (name in NAMES) {
      line(name, "中文演示文稿标题", y);
      y += 40;
    }
    line("_sans", "Hamburgefonstiv Quartz 0123", y);
    line("_serif", "Hamburgefonstiv Quartz 0123", y + 40);
  }
}
