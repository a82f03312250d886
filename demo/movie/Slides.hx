import flash.display.GradientType;
import flash.display.Graphics;
import flash.display.Loader;
import flash.display.Sprite;
import flash.events.Event;
import flash.events.IOErrorEvent;
import flash.events.SecurityErrorEvent;
import flash.geom.Matrix;
import flash.net.URLRequest;

/** The three slides; each is drawn in design coordinates (1280 x 720). */
class Slides {
	static inline var LEFT = 96;
	static inline var TOP = 108;
	static inline var BODY_TOP = 250;
	static inline var BODY_WIDTH = 640;

	public static function build():Array<Sprite> {
		return [welcome(), picture(), controls()];
	}

	static function header(s:Sprite, title:String, subtitle:String):Void {
		var t = Theme.text(title, 54, Theme.TEXT, true);
		t.x = LEFT;
		t.y = TOP;
		s.addChild(t);
		Theme.roundRect(s.graphics, LEFT, TOP + t.height + 8, 120, 8, 4, Theme.ACCENT);
		var sub = Theme.text(subtitle, 26, Theme.TEXT_DIM, false, 1000);
		sub.x = LEFT;
		sub.y = TOP + t.height + 30;
		s.addChild(sub);
	}

	static function bullets(s:Sprite, lines:Array<String>, top:Float, width:Float):Void {
		var y = top;
		for (line in lines) {
			Theme.roundRect(s.graphics, LEFT, y + 12, 12, 12, 6, Theme.ACCENT_2);
			var tf = Theme.text(line, 26, Theme.TEXT, false, width);
			tf.x = LEFT + 30;
			tf.y = y;
			s.addChild(tf);
			y += tf.height + 18;
		}
	}

	// Slide 1: greeting, with a large "play" emblem.
	static function welcome():Sprite {
		var s = new Sprite();
		header(s, "Welcome to Vantaro", "Carries its own player. 一个文件，自带播放器。");
		bullets(s, [
			"One file carries the player and the movie.",
			"It opens full screen and scales to any display.",
			"Move on with the arrow keys, Space, or a click."
		], BODY_TOP + 40, BODY_WIDTH);

		var g = s.graphics;
		var cx = 960.0, cy = 400.0;
		g.beginFill(Theme.PANEL_LIGHT, 0.35);
		g.drawCircle(cx, cy, 200);
		g.endFill();
		g.lineStyle(6, Theme.ACCENT_2, 0.9);
		g.drawCircle(cx, cy, 160);
		g.lineStyle();
		g.beginFill(Theme.PANEL);
		g.drawCircle(cx, cy, 140);
		g.endFill();
		// The play triangle, optically centred a little right of the middle.
		g.beginFill(Theme.ACCENT);
		g.moveTo(cx - 45, cy - 70);
		g.lineTo(cx + 75, cy);
		g.lineTo(cx - 45, cy + 70);
		g.lineTo(cx - 45, cy - 70);
		g.endFill();
		// Orbiting dots.
		var colors = [Theme.ACCENT_3, Theme.ACCENT, Theme.ACCENT_2, Theme.TEXT];
		for (i in 0...4) {
			var a = -Math.PI / 4 + i * Math.PI / 2.6;
			g.beginFill(colors[i]);
			g.drawCircle(cx + Math.cos(a) * 200, cy + Math.sin(a) * 200, 14 - i * 2);
			g.endFill();
		}
		return s;
	}

	// Slide 2: a picture loaded at run time, relative to the movie's folder.
	static function picture():Sprite {
		var s = new Sprite();
		header(s, "Pictures beside the movie", "Content can come from the movie's folder.");
		bullets(s, [
			"The picture on the right is not inside the movie.",
			"It is loaded while the slide runs, from files/extfiles/slide2.png.",
			"If it cannot be read, a drawn stand-in takes its place."
		], BODY_TOP + 40, 500);

		var fx = 700.0, fy = 292.0, fw = 480.0, fh = 270.0;
		Theme.roundRect(s.graphics, fx - 10, fy - 10, fw + 20, fh + 20, 14, Theme.PANEL_LIGHT);

		var frame = new Sprite();
		frame.x = fx;
		frame.y = fy;
		s.addChild(frame);
		var stand = standIn(fw, fh);
		frame.addChild(stand);

		var mask = new Sprite();
		mask.graphics.beginFill(0);
		mask.graphics.drawRect(fx, fy, fw, fh);
		mask.graphics.endFill();
		s.addChild(mask);
		frame.mask = mask;

		var caption = Theme.text("files/extfiles/slide2.png", 18, Theme.TEXT_DIM, false, fw, "center");
		caption.x = fx;
		caption.y = fy + fh + 20;
		s.addChild(caption);

		var loader = new Loader();
		var info = loader.contentLoaderInfo;
		info.addEventListener(Event.COMPLETE, function(_) {
			// Fit the picture into the frame, keeping its proportions, centred.
			var c = loader.content;
			if (c == null || c.width <= 0 || c.height <= 0)
				return;
			var k = Math.min(fw / c.width, fh / c.height);
			loader.scaleX = loader.scaleY = k;
			loader.x = (fw - c.width * k) / 2;
			loader.y = (fh - c.height * k) / 2;
			frame.removeChild(stand);
			frame.addChild(loader);
		});
		// A missing picture is not an error for the presentation: the stand-in stays.
		info.addEventListener(IOErrorEvent.IO_ERROR, function(_) {});
		info.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(_) {});
		try {
			loader.load(new URLRequest("files/extfiles/slide2.png"));
		} catch (e:Dynamic) {}
		return s;
	}

	/** A small drawn landscape shown while, or instead of, the picture. */
	static function standIn(w:Float, h:Float):Sprite {
		var p = new Sprite();
		var g = p.graphics;
		var m = new Matrix();
		m.createGradientBox(w, h, Math.PI / 2);
		g.beginGradientFill(GradientType.LINEAR, [0x3A6EA5, 0xF2B880], [1, 1], [0, 255], m);
		g.drawRect(0, 0, w, h);
		g.endFill();
		g.beginFill(0xFFE08A);
		g.drawCircle(w * 0.72, h * 0.38, 34);
		g.endFill();
		mountain(g, 0, w * 0.45, h, h * 0.35, 0x2B4C7E);
		mountain(g, w * 0.3, w * 0.95, h, h * 0.5, 0x1F3A60);
		mountain(g, w * 0.6, w * 1.2, h, h * 0.45, 0x274A74);
		var t = Theme.text("picture not loaded", 18, 0xFFFFFF, true, w, "center");
		t.y = h - 36;
		p.addChild(t);
		return p;
	}

	static function mountain(g:Graphics, x0:Float, x1:Float, base:Float, height:Float, color:Int):Void {
		g.beginFill(color);
		g.moveTo(x0, base);
		g.lineTo((x0 + x1) / 2, base - height);
		g.lineTo(x1, base);
		g.lineTo(x0, base);
		g.endFill();
	}

	// Slide 3: how to move through the presentation, with drawn key caps.
	static function controls():Sprite {
		var s = new Sprite();
		header(s, "Getting around", "Keys and clicks that this presentation understands.");
		var y = BODY_TOP + 50.0;
		row(s, y, [Key.Arrow(1), Key.Label("Space"), Key.Label("PgDn")], "Next slide");
		y += 78;
		row(s, y, [Key.Arrow(-1), Key.Label("PgUp")], "Previous slide");
		y += 78;
		row(s, y, [Key.Label("Click")], "Anywhere on the slide: next slide");
		y += 78;
		row(s, y, [Key.Label("<"), Key.Label(">")], "The buttons below: previous and next");

		var thanks = Theme.text("Thank you!", 40, Theme.ACCENT, true, 300, "center");
		thanks.x = 920;
		thanks.y = 470;
		s.addChild(thanks);
		var g = s.graphics;
		// A small rising bar chart above the thanks.
		var heights = [50.0, 80, 110, 150];
		var cols = [Theme.ACCENT_2, Theme.ACCENT_2, Theme.ACCENT, Theme.ACCENT_3];
		for (i in 0...4) {
			Theme.roundRect(g, 966 + i * 56, 450 - heights[i], 40, heights[i], 6, cols[i]);
		}
		g.lineStyle(3, Theme.TEXT_DIM, 0.6);
		g.moveTo(950, 452);
		g.lineTo(1190, 452);
		g.lineStyle();
		return s;
	}

	static function row(s:Sprite, y:Float, keys:Array<Key>, what:String):Void {
		var x:Float = LEFT;
		for (k in keys) {
			x += keyCap(s.graphics, s, x, y, k) + 12;
		}
		var tf = Theme.text(what, 26, Theme.TEXT, false);
		tf.x = Math.max(x + 16, LEFT + 330);
		tf.y = y + (60 - tf.height) / 2;
		s.addChild(tf);
	}

	/** Draws one key cap at (x, y); returns its width. */
	static function keyCap(g:Graphics, s:Sprite, x:Float, y:Float, k:Key):Float {
		var h = 60.0;
		switch (k) {
			case Arrow(dir):
				var w = 70.0;
				cap(g, x, y, w, h);
				var cx = x + w / 2, cy = y + h / 2 - 2;
				g.beginFill(Theme.BACKGROUND);
				g.moveTo(cx + dir * 18, cy);
				g.lineTo(cx - dir * 4, cy - 16);
				g.lineTo(cx - dir * 4, cy - 6);
				g.lineTo(cx - dir * 18, cy - 6);
				g.lineTo(cx - dir * 18, cy + 6);
				g.lineTo(cx - dir * 4, cy + 6);
				g.lineTo(cx - dir * 4, cy + 16);
				g.lineTo(cx + dir * 18, cy);
				g.endFill();
				return w;
			case Label(text):
				var tf = Theme.text(text, 22, Theme.BACKGROUND, true);
				var w = Math.max(70.0, tf.width + 30);
				cap(g, x, y, w, h);
				tf.x = x + (w - tf.width) / 2;
				tf.y = y + (h - 4 - tf.height) / 2;
				s.addChild(tf);
				return w;
		}
	}

	static function cap(g:Graphics, x:Float, y:Float, w:Float, h:Float):Void {
		Theme.roundRect(g, x, y + 4, w, h, 10, 0x8FA3BF);
		Theme.roundRect(g, x, y, w, h - 4, 10, 0xE9EEF5);
	}
}

enum Key {
	Arrow(dir:Int);
	Label(text:String);
}
