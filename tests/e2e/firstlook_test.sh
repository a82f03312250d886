#!/usr/bin/env bash
# First look: from the moment the viewer is on screen until the movie has
# drawn, no light (white) frame appears; the letterbox beside a 4:3 stage on
# a wider screen takes the stage's colour.
source "$(dirname "$0")/lib.sh"

presentation "$SCRATCH/p" none  # 640 x 480 on 0x20C040
pack "$SCRATCH/p" "$SCRATCH/player"
start "$SCRATCH/player" "$SCRATCH/tmp"
viewer_window "$PID" >/dev/null || { fail "no viewer window"; cat "$LOG"; finish; }

read -r sw sh < <(screen_size)
light=0 seen=0 last=
for _ in $(seq 400); do
  # The letterbox on the left and the stage's centre.
  for xy in "3 $((sh / 2))" "$((sw / 2)) $((sh / 2))"; do
    c=$(pixel $xy)
    [[ -z $c ]] && continue
    seen=$((seen + 1))
    if ((16#${c:0:2} > 0xC0 && 16#${c:2:2} > 0xC0 && 16#${c:4:2} > 0xC0)); then
      light=$((light + 1))
      echo "light pixel $c at $xy"
      ((light == 1)) && screenshot "${VANTARO_E2E_SHOTS:-$SCRATCH}/light.png"
    fi
  done
  last=$(pixel 3 $((sh / 2)))
  near "$last" 20C040 && near "$(pixel $((sw / 2)) $((sh / 2)))" 20C040 && break
done
check "no light frame before the movie ($seen samples)" test "$light" = 0
check "letterbox in the stage's colour (${last:-?})" near "$last" 20C040
kill -TERM "$PID"
wait_exit "$PID" 30 && check "ends with 0" test "$CODE" = 0
finish
