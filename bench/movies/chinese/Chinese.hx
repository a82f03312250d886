// Chinese device text in _sans and 宋体, regular, on a solid stage: the
// launch and memory benchmarks' movie with device text. The centre of the
// screen stays stage-coloured, so a watcher sees the first frame there.
import flash.Lib;
import flash.text.TextField;
import flash.text.TextFormat;

class Chinese {
  static function line(font:String, text:String, y:Int) {
    var t = new TextField();
    t.defaultTextFormat = new TextFormat(font, 28, 0xFFFFFF);
    t.x = 20;
    t.y = y;
    t.width = 760;
    t.height = 44;
    t.selectable = false;
    t.text = text;
    Lib.current.addChild(t);
  }

  static function main() {
    line("_sans", "演示文稿 一个文件，自带播放器。", 20);
    line("宋体", "演示文稿 一个文件，自带播放器。", 70);
    line("_sans", "全屏播放，按 Esc 退出。", 480);
    line("宋体", "全屏播放，按 Esc 退出。", 530);
  }
}
