#!/usr/bin/env bash
# A close signal at any instant of the run ends it the normal way: before the
# payload is unpacked, while a large payload is being unpacked, while the
# Open dialog waits for someone, during the extraction, while the movie
# opens and while it is unloaded. Each ends with 0 and leaves only the empty
# "Vantaro" in the temporary folder, also without XDG_RUNTIME_DIR.
source "$(dirname "$0")/lib.sh"
unset XDG_RUNTIME_DIR

# A presentation of about 80 MB that does not shrink: unpacking and
# extracting it each take a while.
presentation "$SCRATCH/big" none
head -c 80000000 /dev/urandom >"$SCRATCH/big/files/big.bin"
pack "$SCRATCH/big" "$SCRATCH/player-big"
presentation "$SCRATCH/small" none
pack "$SCRATCH/small" "$SCRATCH/player-small"

# run_plain EXE TMP: as start, but boxes wait for someone.
run_plain() {
  mkdir -p "$2"
  LOG=$SCRATCH/log.$RANDOM
  env -u VANTARO_UNATTENDED TMPDIR=$2 "$1" >"$LOG" 2>&1 &
  PID=$!
  PIDS+=("$PID")
}

size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }

# A window of the process with exactly this name is on screen.
has_window() { # has_window PID NAME
  local id
  for id in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    [[ $(xprop -id "$id" _NET_WM_NAME 2>/dev/null) == *"\"$2\"" ]] && return 0
  done
  return 1
}

wait_until() { # wait_until TIMEOUT_S COMMAND...: polls every 20 ms
  local n=$(($1 * 50)); shift
  for _ in $(seq "$n"); do "$@" && return 0; sleep 0.02; done
  return 1
}

ends_clean() { # ends_clean NAME SIGNAL TMP
  local name=$1 sig=$2 tmp=$3
  log "$name: SIG$sig"
  kill -s "$sig" "$PID" 2>/dev/null || true
  if ! wait_exit "$PID" 40; then fail "$name: still running after SIG$sig"; cat "$LOG"; kill -9 "$PID"; return; fi
  check "$name: exit code 0 (was $CODE)" test "$CODE" = 0
  check "$name: only \"Vantaro\" left in the temporary folder" \
    test "$(cd "$tmp" && find . -mindepth 1 -maxdepth 1 -printf '%p ')" = "./Vantaro "
  check "$name: \"Vantaro\" empty" test -z "$(ls -A "$tmp/Vantaro" 2>/dev/null)"
}

# Before anything is unpacked: the signal comes while the program starts.
tmp=$SCRATCH/t-early
start "$SCRATCH/player-big" "$tmp"
sleep 0.15
# How far the start got depends on the machine; the outcome must not.
echo "early: Data.zip at $(size_of "$tmp/Vantaro/ExePreview/Data.zip") bytes when signalled"
ends_clean early TERM "$tmp"

# While the archive piece is being written.
tmp=$SCRATCH/t-unpack
start "$SCRATCH/player-big" "$tmp"
unpacking() { local s; s=$(size_of "$tmp/Vantaro/ExePreview/Data.zip"); ((s > 0)); }
wait_until 20 unpacking || fail "unpack: never saw Data.zip being written"
echo "unpack: Data.zip at $(size_of "$tmp/Vantaro/ExePreview/Data.zip") bytes when signalled"
ends_clean unpack TERM "$tmp"

# While the Open dialog of a player without a payload waits for someone:
# it is dismissed, and nothing was made.
for sig in TERM HUP; do
  tmp=$SCRATCH/t-dialog-$sig
  run_plain "$BUILD/vantaro-player" "$tmp"
  wait_until 30 has_window "$PID" "Open a presentation" || fail "dialog $sig: the Open dialog never showed"
  log "Open dialog: SIG$sig"
  kill -s "$sig" "$PID" 2>/dev/null || true
  if wait_exit "$PID" 40; then
    check "Open dialog, SIG$sig: exit code 0 (was $CODE)" test "$CODE" = 0
  else
    fail "Open dialog, SIG$sig: still running"
    kill -9 "$PID"
  fi
  check "Open dialog, SIG$sig: nothing made in the temporary folder" test -z "$(ls -A "$tmp")"
done

# During the extraction, behind the loading dialog.
for sig in TERM INT; do
  tmp=$SCRATCH/t-extract-$sig
  start "$SCRATCH/player-big" "$tmp"
  wait_until 60 has_window "$PID" "Loading..." || fail "extract $sig: no loading dialog"
  ends_clean "extraction, SIG$sig" "$sig" "$tmp"
done

# While the movie opens: the extraction has just ended.
tmp=$SCRATCH/t-open
start "$SCRATCH/player-small" "$tmp"
wait_until 60 test -f "$tmp/Vantaro/ExePreview/Preview/VantaroShower.swf" || fail "open: never extracted"
ends_clean "movie open" TERM "$tmp"

# While the movie is unloaded: a first signal starts the shutdown, the
# second comes while the movie is being unloaded.
tmp=$SCRATCH/t-unload
start "$SCRATCH/player-small" "$tmp"
viewer_window "$PID" >/dev/null || fail "unload: no viewer window"
wait_colour 20C040 || fail "unload: the movie never showed"
kill -TERM "$PID"
sleep 0.05
ends_clean "unload" TERM "$tmp"
finish
