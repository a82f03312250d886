#!/usr/bin/env bash
# Any temporary folder works: relative, or with "?", "#", "%", spaces,
# non-ASCII or non-UTF-8 bytes in its path. The movie plays, and a close
# leaves only the empty "Vantaro" there, also without XDG_RUNTIME_DIR.
source "$(dirname "$0")/lib.sh"
unset XDG_RUNTIME_DIR

presentation "$SCRATCH/p" none
pack "$SCRATCH/p" "$SCRATCH/player"
mkdir -p "$SCRATCH/cwd"

run_case() { # run_case NAME TMPDIR_VALUE: relative values are below $SCRATCH/cwd
  local name=$1 value=$2 tmp
  if [[ $value == /* ]]; then tmp=$value; else tmp=$SCRATCH/cwd/$value; fi
  mkdir -p "$tmp"
  LOG=$SCRATCH/log.$RANDOM
  (cd "$SCRATCH/cwd" && TMPDIR=$value VANTARO_UNATTENDED=1 exec "$SCRATCH/player") >"$LOG" 2>&1 &
  PID=$!
  PIDS+=("$PID")
  if ! viewer_window "$PID" >/dev/null; then fail "$name: no viewer window"; cat "$LOG"; return; fi
  if ! wait_colour 20C040 30; then fail "$name: the movie never showed"; cat "$LOG"; screenshot "$SCRATCH/$name.png"; fi
  check "$name: the presentation is in that folder" test -f "$tmp/Vantaro/ExePreview/Preview/VantaroShower.swf"
  kill -TERM "$PID"
  if ! wait_exit "$PID" 40; then fail "$name: still running"; return; fi
  check "$name: exit code 0 (was $CODE)" test "$CODE" = 0
  check "$name: only the empty \"Vantaro\" left" \
    test "$(cd "$tmp" && find . -mindepth 1 -printf '%p ')" = "./Vantaro "
  check "$name: nothing left in the current folder" test "$(cd "$SCRATCH/cwd" && find . -mindepth 1 -maxdepth 1 ! -name 'rel*' -printf '%p ')" = ""
  rm -rf "$tmp"
}

run_case relative reltmp
run_case relative_dot ./reltmp2/
run_case question "$SCRATCH/a?b=c"
run_case question_pageindex "$SCRATCH/x?pageIndex=3"
run_case hash "$SCRATCH/a#b"
run_case percent "$SCRATCH/100%41%zz"
run_case space "$SCRATCH/with space"
run_case non_ascii "$SCRATCH/été 演示"
run_case non_utf8 "$SCRATCH/$(printf 'raw\377\376')"
finish
