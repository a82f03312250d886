#!/usr/bin/env bash
# Open modes 0, 1 and 5 all end full screen over the whole screen with the
# settings file's title; without a settings file the title is "demo".
source "$(dirname "$0")/lib.sh"
read -r sw sh < <(screen_size)

run_mode() { # run_mode NAME EXPECTED_TITLE [CONFIG]
  local name=$1 title=$2 tmp=$SCRATCH/tmp-$1 win
  shift 2
  presentation "$SCRATCH/p-$name" none "$@"
  pack "$SCRATCH/p-$name" "$SCRATCH/player-$name"
  start "$SCRATCH/player-$name" "$tmp"
  win=$(viewer_window "$PID") || { fail "$name: no viewer window"; cat "$LOG"; return; }
  wait_colour 20C040 || fail "$name: the movie never showed"
  win=$(viewer_window "$PID") || { fail "$name: viewer window gone"; return; }
  check "$name: full screen $sw x $sh at 0,0 ($(outer_geometry "$win"))" test "$(outer_geometry "$win")" = "0 0 $sw $sh"
  check "$name: no frame" eval '! has_frame "$win"'
  check "$name: title \"$(title_of "$win")\"" test "$(title_of "$win")" = "$title"
  kill -TERM "$PID"
  wait_exit "$PID" 30 || fail "$name: did not end"
}

run_mode mode0 "Mode Zero" "$(config_xml "Mode Zero" 0 800 600)"
run_mode mode1 "Mode One" "$(config_xml "Mode One" 1 800 600)"
run_mode mode5 "Mode Five" "$(config_xml "Mode Five" 5 640 480)"
run_mode nosettings demo
finish
