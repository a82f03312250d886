#!/usr/bin/env bash
# Links the movie opens in new windows reach the desktop's opener only in
# answer to the user: 31 links while starting open nothing, each click and
# each key in the movie opens one web link.
source "$(dirname "$0")/lib.sh"

# An opener that only writes down what it was asked to open.
mkdir -p "$SCRATCH/bin"
OPENED=$SCRATCH/opened
: >"$OPENED"
printf '#!/bin/sh\necho "$1" >>"%s"\n' "$OPENED" >"$SCRATCH/bin/xdg-open"
chmod +x "$SCRATCH/bin/xdg-open"
opened() { wc -l <"$OPENED"; }
wait_opened() { # wait_opened N: until N links were opened (5 s at most)
  for _ in $(seq 25); do (($(opened) >= $1)) && break; sleep 0.2; done
  sleep 1  # and no more come
  test "$(opened)" = "$1"
}

mkdir -p "$SCRATCH/p"
cp "$BUILD/movies/gestures.swf" "$SCRATCH/p/VantaroShower.swf"
pack "$SCRATCH/p" "$SCRATCH/player"
PATH=$SCRATCH/bin:$PATH start "$SCRATCH/player" "$SCRATCH/tmp"
win=$(viewer_window "$PID") || { fail "no viewer window"; cat "$LOG"; finish; }
wait_colour 3366CC || fail "the movie never showed"
sleep 2
check "nothing opened without the user" test "$(opened)" = 0

read -r sw sh < <(screen_size)
xdotool mousemove --sync $((sw / 2)) $((sh / 2))
xdotool click 1
check "a click opens one link" wait_opened 1
check "the click's first web link" grep -qx 'https://example.com/click?c=1&i=0' "$OPENED"
xdotool click 1
check "another click, another link" wait_opened 2
xdotool key a
check "a key in the movie opens one link" wait_opened 3
check "the key's first web link" grep -qx 'https://example.com/key?k=1&i=0' "$OPENED"
check "only web links" bash -c "! grep -qv '^https://' '$OPENED'"
kill -TERM "$PID"
wait_exit "$PID" 30 && check "ends with 0 on SIGTERM" test "$CODE" = 0
finish
