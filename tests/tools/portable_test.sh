#!/usr/bin/env bash
# The portable launcher on the command line, with a stand-in player (a shell
# script) in a small runtime image: it runs the player from the mounted or
# extracted image on the file's own path, passes the exit status and the
# close signals on, cleans up after the player however it ends, and refuses
# a damaged, cut-off file or an unusable temporary folder with exit 2 and one
# message. The trailer stays readable by vantaro-extract. No display needed.
set -euo pipefail
BUILD=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
S=$(mktemp -d "${TMPDIR:-/tmp}/vantaro-portable.XXXXXX")
MOUNTS=()
cleanup() {
  for m in "${MOUNTS[@]+"${MOUNTS[@]}"}"; do umount -l "$m" 2>/dev/null || true; done
  rm -rf "$S"
}
trap cleanup EXIT
FAILS=0
check() { local what=$1; shift; if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; FAILS=$((FAILS + 1)); fi; }

# The stand-in player records where it runs and what it got, then does what
# FAKE says.
mkdir -p "$S/tree/bin" "$S/tree/lib" "$S/tree/fonts" "$S/show" "$S/tmp"
cat >"$S/tree/bin/vantaro-player" <<'SH'
#!/bin/sh
root=$(cd "$(dirname "$0")/.." && pwd)
printf 'arg=%s\nroot=%s\nld=%s\nfc=%s\n' "$1" "$root" "$LD_LIBRARY_PATH" "$FONTCONFIG_FILE" >"$OUT/run"
grep " $root " /proc/self/mounts >"$OUT/mount" || true
case $FAKE in
  exit*) exit "${FAKE#exit}" ;;
  wait)
    trap 'echo "signal" >>"$OUT/run"; exit 0' TERM INT HUP
    echo $$ >"$OUT/pid"
    while :; do sleep 0.05; done ;;
esac
SH
chmod 755 "$S/tree/bin/vantaro-player"
mksquashfs "$S/tree" "$S/runtime.sqfs" -comp zstd -Xcompression-level 3 -all-root -quiet -no-progress >/dev/null
printf 'FWS' >"$S/show/VantaroShower.swf"
echo "picture" >"$S/show/p1.txt"
"$BUILD/vantaro-pack" --portable --launcher "$BUILD/portable/vantaro-launcher" --runtime "$S/runtime.sqfs" \
  --folder "$S/show" -o "$S/Portable" >/dev/null
P=$S/Portable

run() { # run OUT ENV...: the portable file with TMPDIR=$S/tmp; sets RC
  local out=$1; shift
  set +e; env TMPDIR="$S/tmp" OUT="$S" "$@" "$P" >"$out" 2>&1; RC=$?; set -e
}
empty_tmp() { [[ -z $(ls -A "$S/tmp") ]]; }
wait_file() { for _ in $(seq 300); do [[ -s $1 ]] && return 0; sleep 0.05; done; return 1; }

paths=(extract)
if [[ -w /dev/fuse ]] && { [[ $(id -u) == 0 ]] || command -v fusermount3 >/dev/null; }; then paths=(fuse extract); fi
for path in "${paths[@]}"; do
  envs=(FAKE=exit7)
  [[ $path == extract ]] && envs+=(VANTARO_PORTABLE_EXTRACT=1)
  rm -f "$S/run" "$S/mount"
  run "$S/out" "${envs[@]}"
  check "$path: the player's exit status comes back" test "$RC" = 7
  check "$path: the player gets the file's own path" grep -qx "arg=$P" "$S/run"
  if [[ $path == fuse ]]; then
    check "fuse: runs from the mount" grep -qx "root=$S/tmp/vantaro-portable-[^/]*/mnt" "$S/run"
    check "fuse: mounted read-only, nosuid, nodev" grep -q " fuse\.vantaro ro,nosuid,nodev," "$S/mount"
  else
    check "extract: runs from the extracted runtime" grep -qx "root=$S/tmp/vantaro-portable-[^/]*/root" "$S/run"
    check "extract: nothing mounted" test ! -s "$S/mount"
  fi
  check "$path: its libraries and fonts come from the image" \
    grep -qx "ld=$S/tmp/vantaro-portable-[^/]*/\(mnt\|root\)/lib" "$S/run"
  check "$path: nothing left in the temporary folder" empty_tmp

  # Each close signal reaches the player; a killed or crashed player is
  # cleaned up after.
  for how in TERM INT HUP KILL SEGV; do
    rm -f "$S/run" "$S/pid"
    # A background job starts with SIGINT ignored, which the launcher keeps.
    env --default-signal=INT,QUIT TMPDIR="$S/tmp" OUT="$S" FAKE=wait "${envs[@]:1}" "$P" >"$S/out" 2>&1 &
    launcher=$!
    wait_file "$S/pid" || { echo "FAIL: $path $how: the player did not start"; FAILS=$((FAILS + 1)); cat "$S/out"; continue; }
    case $how in
      TERM | INT | HUP) kill -"$how" "$launcher" ;;
      *) kill -"$how" "$(cat "$S/pid")" ;;
    esac
    set +e; wait "$launcher"; RC=$?; set -e
    case $how in
      TERM | INT | HUP) check "$path: SIG$how reaches the player, exit 0" test "$RC" = 0 -a "$(tail -n1 "$S/run")" = signal ;;
      KILL) check "$path: a killed player gives 137" test "$RC" = 137 ;;
      SEGV) check "$path: a crashed player gives 139" test "$RC" = 139 ;;
    esac
    check "$path: after SIG$how nothing is mounted or left" \
      test -z "$(grep -F "$S/tmp" /proc/self/mounts)" -a -z "$(ls -A "$S/tmp")"
  done
done

# The trailer stays last: the extractor reads the presentation as it is.
"$BUILD/vantaro-extract" "$P" "$S/extracted" >/dev/null
check "vantaro-extract reads a portable file's archive" cmp -s "$S/show/p1.txt" "$S/extracted/p1.txt"

# Damage: one message, exit 2, nothing left behind.
refused() { # refused WHAT FILE TEXT
  local what=$1 file=$2 text=$3
  cp "$file" "$S/bad" && chmod 755 "$S/bad"
  set +e; env TMPDIR="$S/tmp" OUT="$S" FAKE=exit0 "$S/bad" >"$S/out" 2>&1; RC=$?; set -e
  check "$what: exit 2" test "$RC" = 2
  check "$what: one message ($(head -n1 "$S/out"))" test "$(wc -l <"$S/out")" = 1
  check "$what: says so" grep -q "$text" "$S/out"
  check "$what: nothing left" empty_tmp
}
size=$(stat -c %s "$P")
head -c $((size - 100)) "$P" >"$S/cut"
refused "trailer cut off" "$S/cut" "is damaged or incomplete: its presentation is cut off"
launcher_size=$(stat -c %s "$BUILD/portable/vantaro-launcher")
{ head -c "$launcher_size" "$P"; printf 'XXXX'; tail -c +$((launcher_size + 5)) "$P"; } >"$S/nomagic"
refused "image damaged" "$S/nomagic" "carries no player image"
{ head -c $((launcher_size + 2000)) "$P"; tail -c 100 "$P"; } >"$S/halfimage"
refused "image cut off" "$S/halfimage" "is damaged or incomplete"
# Noise over the image behind a sound superblock: the tables do not read.
{ head -c $((launcher_size + 96)) "$P"; head -c 4000 /dev/urandom; tail -c +$((launcher_size + 4097)) "$P"; } >"$S/noise"
refused "image tables damaged" "$S/noise" "The player image is damaged"

# A temporary folder that cannot take the private folder.
mkdir -p "$S/ro"
if [[ $(id -u) == 0 ]]; then
  mount -t tmpfs -o ro,size=1m tmpfs "$S/ro" && MOUNTS+=("$S/ro")
else
  chmod 555 "$S/ro"
fi
set +e; env TMPDIR="$S/ro" FAKE=exit0 OUT="$S" "$P" >"$S/out" 2>&1; RC=$?; set -e
check "read-only temporary folder: exit 2" test "$RC" = 2
check "read-only temporary folder: the message names it ($(cat "$S/out"))" \
  grep -qx "vantaro: Cannot create a private folder in \"$S/ro\"\. .*" "$S/out"

if ((FAILS)); then echo "$FAILS check(s) failed"; exit 1; fi
echo "all checks passed"
