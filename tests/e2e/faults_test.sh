#!/usr/bin/env bash
# Faults at start-up: a full disk while the payload is unpacked and while the
# archive is extracted, a read-only temporary folder, and links planted
# where the work folders go. Each ends in a clear report, the player still
# closes cleanly, what the user had stays as it was, and nothing is written
# outside the work folder (nor left behind in it).
source "$(dirname "$0")/lib.sh"

MOUNTS=()
unmount_all() {
  local m
  for m in "${MOUNTS[@]+"${MOUNTS[@]}"}"; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true; done
  MOUNTS=()
}
trap 'for p in "${PIDS[@]+"${PIDS[@]}"}"; do kill -9 "$p" 2>/dev/null || true; done; sleep 0.5; unmount_all; cleanup' EXIT

ROOT=0
[[ $(id -u) == 0 ]] && ROOT=1

# A home and a runtime folder of their own: anything written there shows.
export HOME=$SCRATCH/home XDG_RUNTIME_DIR=$SCRATCH/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# A presentation with a 6 MB file that does not shrink, so the archive is
# about 6 MB and its extraction needs as much again.
presentation "$SCRATCH/p" none
head -c 6000000 /dev/urandom >"$SCRATCH/p/files/big.bin"
pack "$SCRATCH/p" "$SCRATCH/player"

# Names, sizes, modes and link targets of everything below a folder.
tree_of() { (cd "$1" && find . -printf '%p %s %m %l\n' | sort | md5sum); }

# small_tmp NAME SIZE [ro]: a file system of its own as the temporary folder
# (its path in tmp), holding a file of the user's.
small_tmp() {
  tmp=$SCRATCH/$1
  mkdir -p "$tmp"
  mount -t tmpfs -o "size=$2,mode=0755" tmpfs "$tmp" || return 1
  MOUNTS+=("$tmp")
  echo "the user's" >"$tmp/keep.txt"
  if [[ ${3:-} == ro ]]; then mount -o remount,ro "$tmp" || return 1; fi
}

alive() { kill -0 "$1" 2>/dev/null; }

# The player closed by SIGTERM ends with 0 and leaves the temporary folder
# as it found it, but for the empty "Vantaro" (when it could be made).
closes_clean() { # closes_clean NAME TMP
  local name=$1 tmp=$2
  check "$name: still running until closed" alive "$PID"
  kill -TERM "$PID" 2>/dev/null || true
  if ! wait_exit "$PID" 40; then fail "$name: did not end after SIGTERM"; return; fi
  check "$name: ends with 0 (was $CODE)" test "$CODE" = 0
  check "$name: the user's file intact" test "$(cat "$tmp/keep.txt")" = "the user's"
  check "$name: nothing left but \"Vantaro\", empty" \
    test "$(cd "$tmp" && find . -mindepth 1 ! -name keep.txt ! -path ./Vantaro -printf '%p ' | head -c 300)" = ""
}

# ---- a full disk ---------------------------------------------------------------

if ((ROOT)); then
  # Too small for the archive piece: the unpacking fails part-way.
  small_tmp full-unpack 3m || fail "cannot mount a tmpfs"
  start "$SCRATCH/player" "$tmp"
  viewer_window "$PID" >/dev/null || fail "full disk, unpacking: no viewer window"
  sleep 2
  check "full disk, unpacking: \"Stream write error.\" reported once" test "$(grep -c 'Stream write error\.' "$LOG")" = 1
  closes_clean "full disk, unpacking" "$tmp"

  # Room for the pieces but not for the big entry: that entry alone fails,
  # the rest of the presentation is there and plays.
  small_tmp full-extract 9m || fail "cannot mount a tmpfs"
  start "$SCRATCH/player" "$tmp"
  viewer_window "$PID" >/dev/null || fail "full disk, extraction: no viewer window"
  wait_colour 20C040 || fail "full disk, extraction: the movie never showed"
  check "full disk, extraction: the entry and the reason reported" \
    grep -q 'entry "files/big.bin": .*No space left on device' "$LOG"
  check "full disk, extraction: only that entry failed" test "$(grep -c '^Loading\.\.\.:' "$LOG")" = 1
  check "full disk, extraction: the other entries are there" \
    test -f "$tmp/Vantaro/ExePreview/Preview/files/extfiles/p1.txt"
  check "full disk, extraction: no partial file left" \
    test -z "$(find "$tmp/Vantaro/ExePreview/Preview" -name '.vx*' -o -name big.bin)"
  closes_clean "full disk, extraction" "$tmp"
  unmount_all
else
  echo "skip: the full-disk cases mount a tmpfs and need root"
fi

# ---- a read-only temporary folder ----------------------------------------------

if ((ROOT)); then
  small_tmp read-only 1m ro || fail "cannot mount a read-only tmpfs"
else
  tmp=$SCRATCH/read-only
  mkdir -p "$tmp"
  echo "the user's" >"$tmp/keep.txt"
  chmod 555 "$tmp"
fi
before=$(tree_of "$tmp")
start "$SCRATCH/player" "$tmp"
viewer_window "$PID" >/dev/null || fail "read-only: no viewer window"
sleep 2
# Folders are made best effort; the first file that cannot be made is named.
check "read-only: the work file reported" \
  grep -q "Cannot create file \"$tmp/Vantaro/ExePreview/DelZip190.dll\"" "$LOG"
check "read-only: still running until closed" alive "$PID"
kill -TERM "$PID" 2>/dev/null || true
wait_exit "$PID" 40 || fail "read-only: did not end after SIGTERM"
check "read-only: ends with 0 (was $CODE)" test "$CODE" = 0
check "read-only: the folder unchanged" test "$(tree_of "$tmp")" = "$before"
unmount_all
((ROOT)) || chmod 755 "$tmp"

# ---- links planted where the work folders go ------------------------------------

# victim: what the link points at, with a file of the user's in it.
victim() {
  rm -rf "$SCRATCH/victim"
  mkdir -p "$SCRATCH/victim/Preview"
  echo "the user's" >"$SCRATCH/victim/Preview/keep.txt"
  echo "the user's" >"$SCRATCH/victim/Data.zip"
}

# "Vantaro" pointing at a folder that does not exist: refused, with the
# reason, and nothing made through the link.
tmp=$SCRATCH/tmp-dangling
mkdir -p "$tmp"
ln -s "$SCRATCH/absent" "$tmp/Vantaro"
start "$SCRATCH/player" "$tmp"
wait_exit "$PID" 40 || fail "dangling Vantaro link: did not end"
check "dangling Vantaro link: ends with 1 (was $CODE)" test "$CODE" = 1
check "dangling Vantaro link: says it is a symbolic link" grep -qi "symbolic link" "$LOG"
check "dangling Vantaro link: its target not made" test ! -e "$SCRATCH/absent"
check "dangling Vantaro link: the link left alone" test -L "$tmp/Vantaro"

# "ExePreview" or "Preview" pointing at the user's folder: the link goes (as
# a link), a real folder takes its place and the movie plays.
for where in ExePreview ExePreview/Preview; do
  name="$where link"
  victim
  before=$(tree_of "$SCRATCH/victim")
  tmp=$SCRATCH/tmp-${where//\//-}
  mkdir -p "$(dirname "$tmp/Vantaro/$where")"
  chmod 700 "$tmp/Vantaro"
  ln -s "$SCRATCH/victim" "$tmp/Vantaro/$where"
  start "$SCRATCH/player" "$tmp"
  viewer_window "$PID" >/dev/null || fail "$name: no viewer window"
  wait_colour 20C040 || fail "$name: the movie never showed"
  check "$name: a real folder now" test -d "$tmp/Vantaro/$where" -a ! -L "$tmp/Vantaro/$where"
  check "$name: the movie came from there" test -f "$tmp/Vantaro/ExePreview/Preview/VantaroShower.swf"
  check "$name: the user's folder unchanged" test "$(tree_of "$SCRATCH/victim")" = "$before"
  kill -TERM "$PID" 2>/dev/null || true
  wait_exit "$PID" 40 || fail "$name: did not end after SIGTERM"
  check "$name: ends with 0 (was $CODE)" test "$CODE" = 0
  check "$name: the user's folder still unchanged" test "$(tree_of "$SCRATCH/victim")" = "$before"
done

# "Data.zip" planted as a link to the user's file: never written through.
victim
before=$(tree_of "$SCRATCH/victim")
tmp=$SCRATCH/tmp-piece
mkdir -p "$tmp/Vantaro/ExePreview"
chmod 700 "$tmp/Vantaro"
ln -s "$SCRATCH/victim/Data.zip" "$tmp/Vantaro/ExePreview/Data.zip"
start "$SCRATCH/player" "$tmp"
viewer_window "$PID" >/dev/null || fail "Data.zip link: no viewer window"
sleep 2
check "Data.zip link: reported" grep -q "Data.zip" "$LOG"
check "Data.zip link: the user's file unchanged" test "$(tree_of "$SCRATCH/victim")" = "$before"
kill -TERM "$PID" 2>/dev/null || true
wait_exit "$PID" 40 || fail "Data.zip link: did not end after SIGTERM"
check "Data.zip link: ends with 0 (was $CODE)" test "$CODE" = 0
check "Data.zip link: the user's file still unchanged" test "$(tree_of "$SCRATCH/victim")" = "$before"

# ---- and nowhere else ------------------------------------------------------------

check "nothing written to the home folder ($(cd "$HOME" && find . -mindepth 1 -maxdepth 3 | head -n 3 | tr '\n' ' '))" \
  test -z "$(ls -A "$HOME")"
finish
