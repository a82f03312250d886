import flash.display.Graphics;
import flash.text.TextField;
import flash.text.TextFieldAutoSize;
import flash.text.TextFormat;

/** Colours, sizes and the small drawing helpers that all slides share. */
class Theme {
	public static inline var WIDTH = 1280;
	public static inline var HEIGHT = 720;

	public static inline var BACKGROUND = 0x10223F;
	public static inline var PANEL = 0x1B3358;
	public static inline var PANEL_LIGHT = 0x264673;
	public static inline var ACCENT = 0xF5A623;
	public static inline var ACCENT_2 = 0x3CC3B5;
	public static inline var ACCENT_3 = 0xE8596F;
	public static inline var TEXT = 0xF3F6FA;
	public static inline var TEXT_DIM = 0xA9BAD3;

	// Device font only: the movie embeds no font, so it stays small and the runtime picks its sans-serif.
	public static inline var FONT = "_sans";

	/** A non-interactive text field; wraps when a width is given. */
	public static function text(s:String, size:Int, color:Int, ?bold = false, ?width:Float = 0, ?align:String = "left"):TextField {
		var tf = new TextField();
		var fmt = new TextFormat(FONT, size, color, bold);
		// Extra leading only between wrapped lines; it would push single-line labels off centre.
		if (width > 0)
			fmt.leading = Std.int(size * 0.25);
		fmt.align = cast align;
		tf.defaultTextFormat = fmt;
		tf.embedFonts = false;
		tf.selectable = false;
		tf.mouseEnabled = false;
		tf.multiline = width > 0;
		tf.wordWrap = width > 0;
		if (width > 0)
			tf.width = width;
		tf.autoSize = switch (align) {
			case "center": TextFieldAutoSize.CENTER;
			case "right": TextFieldAutoSize.RIGHT;
			default: TextFieldAutoSize.LEFT;
		};
		tf.text = s;
		return tf;
	}

	public static function roundRect(g:Graphics, x:Float, y:Float, w:Float, h:Float, r:Float, color:Int, ?alpha:Float = 1.0):Void {
		g.beginFill(color, alpha);
		g.drawRoundRect(x, y, w, h, r * 2, r * 2);
		g.endFill();
	}
}
