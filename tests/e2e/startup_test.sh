#!/usr/bin/env bash
# Start-up: the work folder holds the three pieces byte for byte, what an
# earlier run left is replaced, a second copy leaves the first alone, a
# killed run is cleaned up by the next start, and an unsafe "Vantaro" is
# never used. (A player without a trailer asks for a file: openfiles_test.)
source "$(dirname "$0")/lib.sh"

presentation "$SCRATCH/p" none
head -c 3000 /dev/urandom >"$SCRATCH/engine.piece"
head -c 5000 /dev/urandom >"$SCRATCH/code.piece"
(cd "$SCRATCH/p" && zip -qr "$SCRATCH/data.zip" .)
pack "$SCRATCH/p" "$SCRATCH/player" --zip "$SCRATCH/data.zip" --engine "$SCRATCH/engine.piece" --player-code "$SCRATCH/code.piece" 2>/dev/null ||
  "$BUILD/vantaro-pack" --player "$BUILD/vantaro-player" --zip "$SCRATCH/data.zip" --engine "$SCRATCH/engine.piece" --player-code "$SCRATCH/code.piece" -o "$SCRATCH/player"

# What an earlier run left behind.
tmp=$SCRATCH/tmp1
work=$tmp/Vantaro/ExePreview
mkdir -p "$work/Preview/old/deeper"
touch "$work/Preview/.hidden" "$work/Preview/old/deeper/.x"
head -c 100000 /dev/zero >"$work/Data.zip"
chmod 700 "$tmp/Vantaro"

start "$SCRATCH/player" "$tmp"
viewer_window "$PID" >/dev/null || fail "no viewer window"
wait_colour 20C040 || fail "the movie never showed"
check "Data.zip is the archive piece" cmp -s "$work/Data.zip" "$SCRATCH/data.zip"
check "DelZip190.dll is the engine piece" cmp -s "$work/DelZip190.dll" "$SCRATCH/engine.piece"
check "flash.ocx is the player-code piece" cmp -s "$work/flash.ocx" "$SCRATCH/code.piece"
check "old preview content gone" test ! -e "$work/Preview/old" -a ! -e "$work/Preview/.hidden"
check "preview holds the presentation" test -f "$work/Preview/files/extfiles/p1.txt"
check "Vantaro is private" test "$(stat -c %a "$tmp/Vantaro")" = 700

# A second copy while the first plays: it says so and touches nothing.
before=$(cd "$work" && find . -printf '%p %s %T@\n' | sort | md5sum)
first=$PID
start "$SCRATCH/player" "$tmp"
wait_exit "$PID" 30 || fail "second copy did not end"
check "second copy ends with 1" test "$CODE" = 1
check "second copy tells why" grep -q "Another copy" "$LOG"
check "first copy's folder untouched" test "$(cd "$work" && find . -printf '%p %s %T@\n' | sort | md5sum)" = "$before"
check "first copy still running" kill -0 "$first"

# Killed without a chance to clean up: the next start takes over.
kill -9 "$first"
wait "$first" 2>/dev/null || true
touch "$work/Preview/stale"
start "$SCRATCH/player" "$tmp"
viewer_window "$PID" >/dev/null || fail "no viewer window after SIGKILL"
wait_colour 20C040 || fail "the movie never showed after SIGKILL"
check "stale preview file removed" test ! -e "$work/Preview/stale"
kill -TERM "$PID"
wait_exit "$PID" 30 && check "ends with 0" test "$CODE" = 0
check "work folder removed" test ! -e "$work"

# "Vantaro" planted as a link to somewhere else: refused, nothing touched there.
tmp=$SCRATCH/tmp3
mkdir -p "$tmp" "$SCRATCH/victim/ExePreview/Preview"
echo keep >"$SCRATCH/victim/ExePreview/Preview/keep.txt"
ln -s "$SCRATCH/victim" "$tmp/Vantaro"
start "$SCRATCH/player" "$tmp"
wait_exit "$PID" 30 || fail "player with an unsafe Vantaro did not end"
check "unsafe layout: exit 1" test "$CODE" = 1
check "unsafe layout: reported" grep -qi "symbolic link" "$LOG"
check "unsafe layout: link target untouched" test -f "$SCRATCH/victim/ExePreview/Preview/keep.txt"
check "unsafe layout: nothing unpacked there" test ! -e "$SCRATCH/victim/ExePreview/Data.zip"
finish
