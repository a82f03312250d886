#!/usr/bin/env bash
# bench/renderer_cpu.sh BUILD_DIR [SECONDS]: CPU cost of the runtime's
# software WebGL against its canvas renderer. Plays the packed demo and a
# filter-heavy movie (movies/filters.swf) with VANTARO_PLAYER_RENDERER=webgl
# and =canvas, and reports the CPU time of the player's whole process tree
# per second of playback, measured over SECONDS (10) once the movie plays.
# Needs an X display.
set -uo pipefail
BUILD=$(cd "${1:?usage: $0 BUILD_DIR [SECONDS]}" && pwd)
SECONDS_MEASURED=${2:-10}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vantaro-cpu.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
HZ=$(getconf CLK_TCK)

# CPU ticks (user + system) of a process and all its descendants.
tree_ticks() {
  local total=0 p
  for p in $(pstree -pT "$1" | grep -o '([0-9]\+)' | tr -d '()'); do
    [[ -r /proc/$p/stat ]] || continue
    total=$((total + $(awk '{ print $14 + $15 }' "/proc/$p/stat" 2>/dev/null || echo 0)))
  done
  echo "$total"
}

measure() { # measure PLAYER RENDERER -> CPU seconds per second
  local exe=$1 renderer=$2 tmp=$WORK/tmp.$RANDOM pid a b
  mkdir -p "$tmp"
  TMPDIR=$tmp VANTARO_UNATTENDED=1 VANTARO_PLAYER_RENDERER=$renderer "$exe" >/dev/null 2>&1 &
  pid=$!
  sleep 12  # start-up and the first frames
  a=$(tree_ticks "$pid")
  sleep "$SECONDS_MEASURED"
  b=$(tree_ticks "$pid")
  kill -TERM "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  rm -rf "$tmp"
  awk -v a="$a" -v b="$b" -v hz="$HZ" -v s="$SECONDS_MEASURED" 'BEGIN { printf "%.2f", (b - a) / hz / s }'
}

mkdir -p "$WORK/filters"
cp "$BUILD/movies/filters.swf" "$WORK/filters/VantaroShower.swf"
"$BUILD/vantaro-pack" --player "$BUILD/vantaro-player" --folder "$WORK/filters" -o "$WORK/FiltersDemo" >/dev/null
cmake --build "$BUILD" --target demo_player >/dev/null

printf '%-22s %16s %16s\n' movie "webgl (CPU s/s)" "canvas (CPU s/s)"
for movie in "demo:$BUILD/demo/VantaroDemo" "filters:$WORK/FiltersDemo"; do
  printf '%-22s %16s %16s\n' "${movie%%:*}" "$(measure "${movie#*:}" webgl)" "$(measure "${movie#*:}" canvas)"
done
