#!/usr/bin/env bash
# First look: from the moment the viewer is on screen until the movie has
# drawn, no light (white) frame appears; the letterbox beside a 4:3 stage on
# a wider screen takes the stage's colour.
source "$(dirname "$0")/lib.sh"

# first_look NAME COLOUR: one start of the presentation in $SCRATCH/NAME,
# whose stage is COLOUR and narrower than the screen.
first_look() {
  local name=$1 colour=$2
  pack "$SCRATCH/$name" "$SCRATCH/player-$name"
  start "$SCRATCH/player-$name" "$SCRATCH/tmp-$name"
  viewer_window "$PID" >/dev/null || { fail "$name: no viewer window"; cat "$LOG"; return; }

  local sw sh light=0 seen=0 last= c xy
  read -r sw sh < <(screen_size)
  for _ in $(seq 400); do
    # The letterbox on the left and the stage's centre.
    for xy in "3 $((sh / 2))" "$((sw / 2)) $((sh / 2))"; do
      c=$(pixel $xy)
      [[ -z $c ]] && continue
      seen=$((seen + 1))
      if ((16#${c:0:2} > 0xC0 && 16#${c:2:2} > 0xC0 && 16#${c:4:2} > 0xC0)); then
        light=$((light + 1))
        echo "$name: light pixel $c at $xy"
        ((light == 1)) && screenshot "${VANTARO_E2E_SHOTS:-$SCRATCH}/light-$name.png"
      fi
    done
    last=$(pixel 3 $((sh / 2)))
    near "$last" "$colour" && near "$(pixel $((sw / 2)) $((sh / 2)))" "$colour" && break
  done
  check "$name: no light frame before the movie ($seen samples)" test "$light" = 0
  # The movie keeps drawing; the bars must stay in its colour, not turn black.
  sleep 2
  last=$(pixel 3 $((sh / 2)))
  check "$name: letterbox in the stage's colour (${last:-?})" near "$last" "$colour"
  kill -TERM "$PID"
  wait_exit "$PID" 30 && check "$name: ends with 0" test "$CODE" = 0
}

presentation "$SCRATCH/straight" none  # 640 x 480 on 0x20C040
first_look straight 20C040
# Through a framed window first, as a presentation with settings does.
presentation "$SCRATCH/framed" none "$(config_xml "First look" 1 800 600)"
first_look framed 20C040
# The demo: 16:9 on 0x10223F, its own scale mode, settings, pictures.
cp -r "$BUILD/demo/presentation" "$SCRATCH/demo"
first_look demo 10223F
finish
