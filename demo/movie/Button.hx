import flash.display.Sprite;
import flash.events.MouseEvent;
import flash.text.TextField;

/** A flat rounded button with a text label and a hover state. */
class Button extends Sprite {
	var w:Float;
	var h:Float;
	var color:Int;
	var hoverColor:Int;
	var label:TextField;
	var onPress:Void->Void;

	public function new(caption:String, width:Float, height:Float, color:Int, hoverColor:Int, textColor:Int, textSize:Int, onPress:Void->Void) {
		super();
		w = width;
		h = height;
		this.color = color;
		this.hoverColor = hoverColor;
		this.onPress = onPress;
		buttonMode = true;
		useHandCursor = true;
		mouseChildren = false;
		// Keys belong to the slide show; a focused button would draw a focus frame instead.
		tabEnabled = false;
		focusRect = false;

		label = Theme.text(caption, textSize, textColor, true);
		label.x = (w - label.width) / 2;
		label.y = (h - label.height) / 2;
		addChild(label);
		paint(color);

		addEventListener(MouseEvent.ROLL_OVER, function(_) paint(hoverColor));
		addEventListener(MouseEvent.ROLL_OUT, function(_) paint(color));
		addEventListener(MouseEvent.CLICK, function(e:MouseEvent) {
			// The slide behind advances on a click; a button click must not reach it.
			e.stopPropagation();
			this.onPress();
		});
	}

	function paint(c:Int):Void {
		graphics.clear();
		Theme.roundRect(graphics, 0, 0, w, h, h / 2, c);
	}
}
