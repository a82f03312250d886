// When the veil over a newly loaded movie goes. The engine presents a newly
// shown canvas blank (white) until its first picture has been composed; the
// veil, in the page's colour, stays until the runtime has drawn after the
// movie's header was read and `framesAfter` animation frames more have
// passed, or until the time limit (a movie that never draws shows the
// runtime's error screen). The frame after the draw is enough: each frame
// more waits for one of the runtime's, hundreds of milliseconds for a heavy
// movie on a software renderer.
export const FIRST_PICTURE_LIMIT_MS = 5000;
export const FRAMES_AFTER_DRAW = 0;

export class FirstPicture {
  // draws: the runtime's draw count now; now: the time in milliseconds.
  constructor(draws, now, limitMs = FIRST_PICTURE_LIMIT_MS, framesAfter = FRAMES_AFTER_DRAW) {
    this.since = draws;
    this.until = now + limitMs;
    this.framesAfter = framesAfter;
    this.left = null; // frames still to wait once drawn
  }

  // Called once per animation frame: true when the veil is to go.
  frame(draws, now) {
    if (this.left === null) {
      if (draws <= this.since && now <= this.until) return false;
      this.left = this.framesAfter;
    } else {
      this.left--;
    }
    return this.left <= 0;
  }
}
