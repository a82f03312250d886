// Device text in the font names that Windows presentations use: one band
// of 40 pixels per band of FontBands (made from the player's font table at
// build time), black on white. A name's band holds CJK characters only, so
// that a runtime without CJK glyphs leaves it blank; the Latin bands hold
// the same Latin line in _sans and _serif.
import flash.Lib;
import flash.text.TextField;
import flash.text.TextFormat;

class Fonts {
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
    for (band in FontBands.BANDS) {
      line(band.font, band.latin ? "Hamburgefonstiv Quartz 0123" : "中文演示文稿标题", y);
      y += 40;
    }
  }
}
