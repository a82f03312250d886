#!/usr/bin/env bash
# A movie that sends commands the viewer does not know (other letter case,
# other arguments, other names, script as a name) keeps running full screen.
source "$(dirname "$0")/lib.sh"

tmp=$SCRATCH/tmp
presentation "$SCRATCH/p" other_commands
pack "$SCRATCH/p" "$SCRATCH/player"
start "$SCRATCH/player" "$tmp"
win=$(viewer_window "$PID") || { fail "no viewer window"; cat "$LOG"; finish; }
wait_colour 20C040 || fail "the movie never showed"
sleep 5  # the commands go out three seconds after the first frame
check "still running after the commands" kill -0 "$PID"
read -r sw sh < <(screen_size)
check "still full screen" test "$(outer_geometry "$win")" = "0 0 $sw $sh"
check "movie still on screen" wait_colour 20C040 5
screenshot "$SCRATCH/commands.png"
kill -TERM "$PID"
wait_exit "$PID" 30 && check "ends with 0 on SIGTERM" test "$CODE" = 0
finish
