#!/usr/bin/env bash
# The portable demo in a minimal Debian system that has only what every
# desktop has (no Qt, no fonts, no player; the X11 keyboard layouts, which
# every X server needs, are there): it draws its first slide with
# its Chinese line as the installed player does, Esc ends it with 0, and
# nothing is left mounted or in the temporary folder; once with FUSE, once
# with /dev/fuse missing (the extraction path).
source "$(dirname "$0")/lib.sh"

PORTABLE=$BUILD/demo/VantaroDemoPortable
if [[ $(id -u) != 0 ]] || ! command -v mmdebstrap >/dev/null; then
  echo "skipped: needs root and mmdebstrap"
  exit 77
fi

# The root is built once per build tree and kept as a tarball.
ROOT_TAR=$BUILD/portable/minimal-root.tar
if [[ ! -f $ROOT_TAR ]]; then
  log "building the minimal root"
  mmdebstrap --variant=minbase --mode=root \
    --include=libx11-6,libx11-xcb1,libxcb1,libxext6,libgl1,libegl1,libgl1-mesa-dri,libgbm1,fuse3,xkb-data \
    bookworm "${ROOT_TAR%.tar}.part.tar" >"$SCRATCH/mmdebstrap.log" 2>&1 || { cat "$SCRATCH/mmdebstrap.log"; exit 1; }
  mv "${ROOT_TAR%.tar}.part.tar" "$ROOT_TAR"
fi

ROOT=$SCRATCH/root
MOUNTS=()
unmount_all() {
  local i
  for ((i = ${#MOUNTS[@]} - 1; i >= 0; i--)); do umount -l "${MOUNTS[i]}" 2>/dev/null || true; done
  MOUNTS=()
}
trap 'unmount_all; cleanup' EXIT
bind() { # bind MOUNT-ARGS... TARGET
  local target=${*: -1}
  [[ -e $target ]] || mkdir -p "$target"
  mount "$@" && MOUNTS+=("$target")
}

# prepare_root WITH_FUSE: a fresh root with the portable demo in /opt and
# the host's X socket; /dev holds only what a program needs, and /dev/fuse
# when asked for.
prepare_root() {
  unmount_all
  rm -rf "$ROOT"
  mkdir -p "$ROOT"
  tar -xf "$ROOT_TAR" -C "$ROOT"
  cp "$PORTABLE" "$ROOT/opt/VantaroDemoPortable"
  bind -t proc proc "$ROOT/proc"
  bind -t tmpfs -o mode=755 dev "$ROOT/dev"
  local node
  for node in null zero full random urandom tty; do
    touch "$ROOT/dev/$node" && bind --bind "/dev/$node" "$ROOT/dev/$node"
  done
  if [[ $1 == fuse ]]; then touch "$ROOT/dev/fuse" && bind --bind /dev/fuse "$ROOT/dev/fuse"; fi
  bind -t tmpfs -o mode=1777 shm "$ROOT/dev/shm"
  bind --bind /tmp/.X11-unix "$ROOT/tmp/.X11-unix"
}

# leftovers: what a run leaves: mounts under the root and entries of its
# temporary folder other than the X socket folder and the player's empty
# "Vantaro" folder.
leftovers() {
  grep -F " $ROOT/tmp/" /proc/self/mounts | grep -v X11-unix || true
  find "$ROOT/tmp" -mindepth 1 -maxdepth 1 ! -name .X11-unix ! -name Vantaro
  find "$ROOT/tmp/Vantaro" -mindepth 1 2>/dev/null || true
}

# The first slide as the installed player shows it, for comparison.
log "the installed player on the demo"
start "$BUILD/demo/VantaroDemo" "$SCRATCH/tmp-host"
viewer_window "$PID" >/dev/null || { fail "installed: no viewer window"; cat "$LOG"; }
wait_colour 10223F 60 || fail "installed: the demo's stage colour"
read -r SW SH < <(screen_size)
# The first slide's line with Chinese text (below the title, on the left of
# a 16:9 stage that fills the width); the movie draws a while after its
# stage colour shows.
HEADER="$((SW / 2))x$((SH / 20))+$((SW * 7 / 100))+$((SH * 33 / 100))"
line_text() { convert "$1" -crop "$HEADER" -colorspace gray -format '%[fx:standard_deviation]' info:; }
for _ in $(seq 40); do
  screenshot "$SCRATCH/host.png"
  awk -v d="$(line_text "$SCRATCH/host.png")" 'BEGIN { exit !(d > 0.05) }' && break
  sleep 1
done
sleep 1
screenshot "$SCRATCH/host.png"
convert "$SCRATCH/host.png" -crop "$HEADER" +repage "$SCRATCH/host-header.png"
kill -TERM "$PID"
wait_exit "$PID" 30 || true

run_in_root() { # run_in_root NAME fuse|nofuse
  local name=$1
  prepare_root "$2"
  LOG=$SCRATCH/log-$name
  chroot "$ROOT" /usr/bin/env -i DISPLAY="$DISPLAY" HOME=/root PATH=/usr/bin:/bin TMPDIR=/tmp \
    /opt/VantaroDemoPortable >"$LOG" 2>&1 &
  PID=$!
  PIDS+=("$PID")
  local player=
  for _ in $(seq 300); do
    player=$(pgrep -P "$PID" | head -n1) && [[ -n $player ]] && break
    sleep 0.1
  done
  local win
  if ! win=$(viewer_window "${player:-0}" 90); then
    fail "$name: no viewer window"
    cat "$LOG"
    kill -TERM "$PID" 2>/dev/null
    wait_exit "$PID" 30 || true
    return
  fi
  wait_colour 10223F 60 || fail "$name: the demo's stage colour"
  # The movie draws a while after its stage colour shows (software WebGL
  # on a busy machine): look until the line matches or time runs out.
  local diff text
  for _ in $(seq 40); do
    screenshot "$SCRATCH/$name.png"
    convert "$SCRATCH/$name.png" -crop "$HEADER" +repage "$SCRATCH/$name-header.png"
    diff=$(compare -metric RMSE "$SCRATCH/host-header.png" "$SCRATCH/$name-header.png" null: 2>&1 |
      sed -n 's/.*(\(.*\))/\1/p') || true
    awk -v d="$diff" 'BEGIN { exit !(d != "" && d < 0.03) }' && break
    sleep 1
  done
  text=$(line_text "$SCRATCH/$name.png")
  check "$name: the line with Chinese text as installed (RMSE $diff)" awk -v d="$diff" 'BEGIN { exit !(d != "" && d < 0.03) }'
  check "$name: the line shows text (deviation $text)" awk -v d="$text" 'BEGIN { exit !(d > 0.05) }'
  [[ -n ${VANTARO_E2E_SHOTS:-} ]] && cp "$SCRATCH/$name.png" "$VANTARO_E2E_SHOTS/"
  if [[ $2 == fuse ]]; then
    check "$name: runs from a read-only, nosuid FUSE mount" \
      grep -qE " $ROOT/tmp/vantaro-portable-[^/ ]+/mnt fuse\.vantaro ro,nosuid,nodev" /proc/self/mounts
  else
    check "$name: runs from an extracted runtime" test -n "$(compgen -G "$ROOT/tmp/vantaro-portable-*/root/bin/vantaro-player")"
  fi
  xdotool windowactivate --sync "$win" 2>/dev/null || true
  xdotool key Escape
  wait_exit "$PID" 30 || { fail "$name: still running after Esc"; kill -KILL "$PID" 2>/dev/null; }
  check "$name: Esc ends it with 0" test "$CODE" = 0
  local left
  left=$(leftovers)
  check "$name: no mount, work folder or runtime left${left:+: $left}" test -z "$left"
}

run_in_root fuse fuse
run_in_root nofuse nofuse
grep -h "^vantaro:" "$SCRATCH"/log-* || true
finish
