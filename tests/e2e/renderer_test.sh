#!/usr/bin/env bash
# The renderer a presentation gets: the plain WebGL one when none of its
# movies can use filters, blend modes or bitmaps drawn from the display; the
# runtime's full renderer as soon as one may, also a movie under another
# name that the first could play. The runtime names the renderer it took in
# the page's console for each player it makes: here only the movie's (a
# short extraction readies nothing ahead).
source "$(dirname "$0")/lib.sh"

# renderer NAME [RENDERER_ASKED]: plays the presentation in $SCRATCH/NAME
# until the runtime names the movie's renderer; prints the name.
renderer() {
  local name=$1 used=""
  pack "$SCRATCH/$name" "$SCRATCH/player-$name"
  VANTARO_PLAYER_RENDERER=${2:-} VANTARO_PLAYER_CONSOLE=1 start "$SCRATCH/player-$name" "$SCRATCH/tmp-$name"
  for _ in $(seq 300); do
    used=$(sed -n 's/.*Used renderer: \([a-z0-9-]*\).*/\1/p' "$LOG" | head -n1)
    [[ -n $used ]] && break
    sleep 0.2
  done
  kill -TERM "$PID" 2>/dev/null
  wait_exit "$PID" 30 || true
  echo "${used:-none}"
}

expect() { # expect NAME RENDERER WHAT [RENDERER_ASKED]
  local got
  got=$(renderer "$1" "${4:-}")
  check "$3: $2 (got $got)" test "$got" = "$2"
}

presentation "$SCRATCH/plain" none
expect plain webgl "a movie of shapes and frames"
# What the player is told wins over its own choice.
expect plain wgpu-webgl "the same, WebGL asked for: the runtime's choice" webgl

mkdir -p "$SCRATCH/filters"
cp "$BUILD/movies/filters.swf" "$SCRATCH/filters/VantaroShower.swf"
expect filters wgpu-webgl "a movie with filters"

presentation "$SCRATCH/other" none
cp "$BUILD/movies/filters.swf" "$SCRATCH/other/files/page2.dat"
expect other wgpu-webgl "a movie with filters under another name beside it"
finish
