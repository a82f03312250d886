#!/usr/bin/env bash
# A movie that sends commands the viewer does not know (other letter case,
# other arguments, other names, script as a name) keeps running full screen,
# and so does Esc once the movie has the keyboard.
source "$(dirname "$0")/lib.sh"

tmp=$SCRATCH/tmp
presentation "$SCRATCH/p" other_commands
pack "$SCRATCH/p" "$SCRATCH/player"
start "$SCRATCH/player" "$tmp"
win=$(viewer_window "$PID") || { fail "no viewer window"; cat "$LOG"; finish; }
wait_colour 20C040 || fail "the movie never showed"
win=$(viewer_window "$PID") || { fail "viewer window gone"; finish; }
sleep 5  # the commands go out three seconds after the first frame
check "still running after the commands" kill -0 "$PID"
read -r sw sh < <(screen_size)
check "still full screen" test "$(outer_geometry "$win")" = "0 0 $sw $sh"
check "movie still on screen" wait_colour 20C040 5
# Once the user has clicked into the movie, keys are the movie's: Esc does
# nothing in the viewer.
xdotool mousemove $((sw / 2)) $((sh / 2)) click 1
sleep 1
xdotool key Escape
sleep 2
check "Esc inside the movie leaves it running" kill -0 "$PID"
screenshot "$SCRATCH/commands.png"
kill -TERM "$PID"
wait_exit "$PID" 30 && check "ends with 0 on SIGTERM" test "$CODE" = 0
finish
