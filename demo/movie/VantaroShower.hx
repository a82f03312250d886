import flash.display.Sprite;
import flash.display.StageScaleMode;
import flash.events.Event;
import flash.events.KeyboardEvent;
import flash.events.MouseEvent;
import flash.external.ExternalInterface;
import flash.geom.Rectangle;
import flash.text.TextField;
import flash.ui.Keyboard;

/**
	The demo presentation's player movie: three slides, keyboard and mouse
	navigation, and the two commands that the host player understands.
**/
class VantaroShower extends Sprite {
	static inline var TRANSITION_FRAMES = 9;

	var slides:Array<Sprite>;
	var current = -1;
	var slideLayer:Sprite;
	var counter:TextField;
	var prevButton:Button;
	var nextButton:Button;
	var dots:Sprite;
	var frame = 0;
	var fromX = 0.0;

	static function main() {
		flash.Lib.current.addChild(new VantaroShower());
	}

	public function new() {
		super();
		var stage = flash.Lib.current.stage;
		// The host letterboxes; the movie keeps its proportions at any window size.
		stage.scaleMode = StageScaleMode.SHOW_ALL;
		stage.align = cast "";
		// Nothing spills into the letterbox bars.
		scrollRect = new Rectangle(0, 0, Theme.WIDTH, Theme.HEIGHT);

		// Backdrop and slide share one parent: a click anywhere on them means "next".
		var canvas = new Sprite();
		canvas.mouseChildren = false;
		canvas.addEventListener(MouseEvent.CLICK, function(_) next());
		addChild(canvas);
		buildBackdrop(canvas);
		slideLayer = new Sprite();
		canvas.addChild(slideLayer);
		buildChrome();

		slides = Slides.build();
		show(0, 0);

		stage.addEventListener(KeyboardEvent.KEY_DOWN, onKey);
		addEventListener(Event.ENTER_FRAME, onFrame);
	}

	function buildBackdrop(canvas:Sprite):Void {
		var g = canvas.graphics;
		g.beginFill(Theme.BACKGROUND);
		g.drawRect(0, 0, Theme.WIDTH, Theme.HEIGHT);
		g.endFill();
		// Soft decorative shapes in the corners.
		g.beginFill(Theme.PANEL, 0.8);
		g.drawCircle(Theme.WIDTH + 40, -60, 300);
		g.endFill();
		g.beginFill(Theme.PANEL, 0.5);
		g.drawCircle(-120, Theme.HEIGHT + 80, 280);
		g.endFill();
		// Bars at the top and bottom.
		g.beginFill(0x0B1830);
		g.drawRect(0, 0, Theme.WIDTH, 72);
		g.drawRect(0, Theme.HEIGHT - 84, Theme.WIDTH, 84);
		g.endFill();
		g.beginFill(Theme.ACCENT);
		g.drawRect(0, 72, Theme.WIDTH, 3);
		g.endFill();
		var brand = Theme.text("VANTARO  DEMO", 20, Theme.ACCENT, true);
		brand.x = 36;
		brand.y = (72 - brand.height) / 2;
		canvas.addChild(brand);
	}

	function buildChrome():Void {
		var leave = new Button("Leave full screen", 220, 44, Theme.PANEL_LIGHT, 0x35609A, Theme.TEXT, 18, leaveFullScreen);
		leave.x = Theme.WIDTH - 36 - 220 - 16 - 210;
		leave.y = 14;
		addChild(leave);
		var end = new Button("End presentation", 210, 44, Theme.ACCENT_3, 0xF07A8C, 0xFFFFFF, 18, endPresentation);
		end.x = Theme.WIDTH - 36 - 210;
		end.y = 14;
		addChild(end);

		var barTop = Theme.HEIGHT - 84;
		prevButton = new Button("<", 72, 56, Theme.PANEL_LIGHT, 0x35609A, Theme.TEXT, 30, previous);
		prevButton.x = 36;
		prevButton.y = barTop + 14;
		addChild(prevButton);
		nextButton = new Button(">", 72, 56, Theme.ACCENT, 0xFFC25C, Theme.BACKGROUND, 30, next);
		nextButton.x = Theme.WIDTH - 36 - 72;
		nextButton.y = barTop + 14;
		addChild(nextButton);

		counter = Theme.text("1 / 3", 26, Theme.TEXT, true, 200, "center");
		counter.x = (Theme.WIDTH - 200) / 2;
		counter.y = barTop + 8;
		addChild(counter);
		dots = new Sprite();
		dots.mouseEnabled = false;
		addChild(dots);
	}

	function onKey(e:KeyboardEvent):Void {
		switch (e.keyCode) {
			case Keyboard.RIGHT, Keyboard.SPACE, Keyboard.PAGE_DOWN:
				next();
			case Keyboard.LEFT, Keyboard.PAGE_UP:
				previous();
			default:
		}
	}

	function next():Void {
		if (current < slides.length - 1)
			show(current + 1, 1);
	}

	function previous():Void {
		if (current > 0)
			show(current - 1, -1);
	}

	function show(index:Int, direction:Int):Void {
		while (slideLayer.numChildren > 0)
			slideLayer.removeChildAt(0);
		current = index;
		var s = slides[index];
		slideLayer.addChild(s);
		fromX = direction * 60;
		s.x = fromX;
		s.alpha = direction == 0 ? 1 : 0;
		frame = direction == 0 ? TRANSITION_FRAMES : 0;
		counter.text = (index + 1) + " / " + slides.length;
		prevButton.alpha = index > 0 ? 1 : 0.35;
		nextButton.alpha = index < slides.length - 1 ? 1 : 0.35;
		drawDots();
	}

	function drawDots():Void {
		var g = dots.graphics;
		g.clear();
		var n = slides.length;
		var x0 = Theme.WIDTH / 2 - (n - 1) * 12;
		for (i in 0...n) {
			g.beginFill(i == current ? Theme.ACCENT : Theme.PANEL_LIGHT);
			g.drawCircle(x0 + i * 24, Theme.HEIGHT - 22, i == current ? 6 : 5);
			g.endFill();
		}
	}

	function onFrame(_):Void {
		if (current < 0 || frame >= TRANSITION_FRAMES)
			return;
		frame++;
		var s = slides[current];
		var t = frame / TRANSITION_FRAMES;
		var ease = 1 - (1 - t) * (1 - t);
		s.alpha = ease;
		s.x = fromX * (1 - ease);
	}

	function leaveFullScreen():Void {
		flash.Lib.fscommand("fullscreen", "false");
	}

	function endPresentation():Void {
		// Outside the player (a plain browser page) there may be no host to answer.
		try {
			if (ExternalInterface.available)
				ExternalInterface.call("OnEndApplication");
		} catch (e:Dynamic) {}
	}
}
