#!/usr/bin/env bash
# Every way of ending a presentation ends the process with 0, removes the
# work folder and keeps the empty "Vantaro" folder.
source "$(dirname "$0")/lib.sh"

run_case() { # run_case NAME MOVIE TRIGGER
  local name=$1 movie=$2 trigger=$3 tmp=$SCRATCH/tmp-$1 win
  presentation "$SCRATCH/p-$name" "$movie"
  pack "$SCRATCH/p-$name" "$SCRATCH/player-$name"
  start "$SCRATCH/player-$name" "$tmp"
  if ! win=$(viewer_window "$PID"); then fail "$name: no viewer window"; cat "$LOG"; return; fi
  if ! wait_colour 20C040; then fail "$name: the movie never showed"; screenshot "$SCRATCH/$name.png"; return; fi
  win=$(viewer_window "$PID") || { fail "$name: viewer window gone"; return; }
  check "$name: work folder exists while playing" test -f "$tmp/Vantaro/ExePreview/Preview/VantaroShower.swf"
  case $trigger in
    movie) ;;  # the movie sends its command by itself
    # Pressed at the server (XTEST): with --window, xdotool would still
    # address the window after the press, fail once Esc has closed it, and
    # leave the key held down for every later test.
    esc) xdotool windowactivate --sync "$win" 2>/dev/null || true; xdotool key Escape ;;
    close) wmctrl -i -c "$win" ;;  # the window manager's close, as its close button sends
    *) kill -s "$trigger" "$PID" ;;
  esac
  if ! wait_exit "$PID" 40; then fail "$name: still running"; cat "$LOG"; return; fi
  check "$name: exit code 0 (was $CODE)" test "$CODE" = 0
  check "$name: work folder removed" test ! -e "$tmp/Vantaro/ExePreview"
  check "$name: \"Vantaro\" kept, empty" test -d "$tmp/Vantaro" -a -z "$(ls -A "$tmp/Vantaro")"
}

run_case fscommand_false fs_false movie
run_case end_application end_app movie
run_case escape none esc
run_case window_close none close
run_case sigterm none TERM
run_case sighup none HUP
run_case sigint none INT
finish
