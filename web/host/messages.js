// The movie's fscommand calls and ExternalInterface requests on their way
// to C++: in batches, one batch at a time, the next leaving when C++ has
// taken the last one. Meanwhile they wait here within the player's bounds;
// what exceeds them is dropped and counted, and the count goes with the
// next batch for C++ to report.

export const DEFAULT_BOUNDS = Object.freeze({
  commandChars: 65536, // a command and its arguments
  callChars: 1048576, // one request's XML
  queued: 1024, // messages waiting
  queuedChars: 4194304, // their characters
});

export function boundsOf(settings) {
  return Object.assign({}, DEFAULT_BOUNDS, settings && settings.bounds);
}

export class MovieMessages {
  constructor(bounds) {
    this.bounds = bounds;
    this.deliver = null; // (batch, sequence, dropped), once C++ is reachable
    this.waiting = [];
    this.chars = 0;
    this.dropped = 0;
    this.sent = 0; // sequence number of the batch in flight, 0 when none is
    this.sequence = 0;
  }

  connect(deliver) {
    this.deliver = deliver;
    this.flush();
  }

  // kind "c": an fscommand (command, args); "e": a request ("xml", "").
  push(kind, first, second) {
    const size = first.length + second.length;
    if (
      size > (kind === "e" ? this.bounds.callChars : this.bounds.commandChars) ||
      this.waiting.length >= this.bounds.queued ||
      this.chars + size > this.bounds.queuedChars
    ) {
      this.drop();
      return;
    }
    this.waiting.push([kind, first, second]);
    this.chars += size;
    this.flush();
  }

  drop() {
    this.dropped++;
    this.flush();
  }

  flush() {
    if (this.sent || !this.deliver || (!this.waiting.length && !this.dropped)) return;
    const batch = this.waiting;
    const dropped = this.dropped;
    this.waiting = [];
    this.chars = 0;
    this.dropped = 0;
    this.sent = ++this.sequence;
    this.deliver(batch, this.sent, dropped);
  }

  taken(sequence) {
    if (sequence !== this.sent) return;
    this.sent = 0;
    this.flush();
  }
}
