#!/usr/bin/env bash
# Rendering fidelity: every movie of the reference set (../shared/fidelity
# beside the repository, or VANTARO_FIDELITY_DIR) is packed and played full
# screen; the letterboxed stage is cut from the screen, scaled back to the
# reference image's size and compared with it. Bound: normalised RMSE
# <= 0.08. Movies listed in fidelity_exceptions.txt may exceed it, for the
# reason given there. Prints one table; fails when an unlisted movie exceeds
# the bound or a movie never shows.
source "$(dirname "$0")/lib.sh"

HERE=$(cd "$(dirname "$0")" && pwd)
REPO=$(cd "$HERE/../.." && pwd)
SET=${VANTARO_FIDELITY_DIR:-$REPO/../shared/fidelity}
BOUND=0.08
if [[ ! -d $SET ]]; then
  echo "no reference set at $SET: skipped"
  exit 77
fi

declare -A EXCUSE=()
while IFS=$'\t' read -r name reason; do
  [[ -z $name || $name == \#* ]] && continue
  EXCUSE[$name]=$reason
done <"$HERE/fidelity_exceptions.txt"

read -r SW SH < <(screen_size)

# stage_rect W H: where the letterboxed stage of W x H lies on the screen.
stage_rect() {
  awk -v w="$1" -v h="$2" -v W="$SW" -v H="$SH" 'BEGIN {
    s = W / w < H / h ? W / w : H / h; rw = int(w * s + 0.5); rh = int(h * s + 0.5)
    printf "%dx%d+%d+%d\n", rw, rh, int((W - rw) / 2), int((H - rh) / 2) }'
}

# capture RECT OUT: the screen's rectangle as a PNG.
capture() { import -silent -window root -crop "$1" +repage "$2" 2>/dev/null; }

# play MOVIE_DIR OUT_PNG RECT: packs and plays the movie, waits until its
# stage has drawn and stays still, saves the stage; false if it never shows.
play() {
  local dir=$1 out=$2 rect=$3 p=$SCRATCH/pres tmp=$SCRATCH/tmp.$RANDOM first prev cur i
  rm -rf "$p" "$tmp"
  mkdir -p "$p"
  cp "$dir/test.swf" "$p/VantaroShower.swf"
  find "$dir" -maxdepth 1 -type f ! -name 'test.*' ! -name 'output*.png' -exec cp {} "$p/" \;
  pack "$p" "$SCRATCH/player"
  start "$SCRATCH/player" "$tmp"
  viewer_window "$PID" 60 >/dev/null || { kill -9 "$PID" 2>/dev/null; return 1; }
  # The first look is what the view shows before the movie; the movie has
  # drawn once the stage differs from it and holds still, or after 4 s of
  # stillness for a movie that looks like that first view. A movie that
  # never holds still is taken as it is after 6 s.
  first=$SCRATCH/first.rgb
  capture "$rect" "$SCRATCH/first.png"
  convert "$SCRATCH/first.png" rgb:"$first"
  prev=$first
  for i in $(seq 20); do
    sleep 0.3
    capture "$rect" "$SCRATCH/cap.png"
    cur=$SCRATCH/cap.$((i % 2)).rgb
    convert "$SCRATCH/cap.png" rgb:"$cur"
    cp "$SCRATCH/cap.png" "$out"
    if cmp -s "$cur" "$prev" && { ! cmp -s "$cur" "$first" || ((i > 13)); }; then break; fi
    prev=$cur
  done
  # Its orderly end is tested elsewhere; here only the time counts.
  kill -9 "$PID" 2>/dev/null
  wait "$PID" 2>/dev/null || true
  rm -rf "$tmp"
  [[ -f $out ]]
}

ROWS=()
passed=0 excused=0 failed=0 total=0
for dir in "$SET"/*/; do
  name=$(basename "$dir")
  ref=$dir/output.expected.png
  [[ -f $dir/test.swf && -f $ref ]] || continue
  total=$((total + 1))
  read -r w h < <(identify -format '%w %h\n' "$ref")
  shot=$SCRATCH/$name.png
  err=-
  if play "$dir" "$shot.screen.png" "$(stage_rect "$w" "$h")"; then
    convert "$shot.screen.png" -resize "${w}x${h}!" -alpha off "$shot"
    convert "$ref" -alpha off "$SCRATCH/ref.png"
    # compare exits 1 when the images differ at all.
    err=$(compare -metric RMSE "$shot" "$SCRATCH/ref.png" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p' || true)
    err=$(awk -v e="${err:-1}" 'BEGIN { printf "%.4f", e }')
  fi
  reason=${EXCUSE[$name]:-}
  if [[ $err != - ]] && awk -v e="$err" -v b="$BOUND" 'BEGIN { exit !(e <= b) }'; then
    result=pass passed=$((passed + 1))
    [[ -n $reason ]] && reason="passes although listed: $reason"
  elif [[ -n $reason ]]; then
    result=excused excused=$((excused + 1))
  else
    result=FAIL failed=$((failed + 1))
    [[ $err == - ]] && reason="never showed" || reason="unexplained difference"
  fi
  ROWS+=("$(printf '%-52s %7s  %-8s %s' "$name" "$err" "$result" "$reason")")
  log "$name $err $result" >&2
  if [[ -n ${VANTARO_FIDELITY_KEEP:-} && -f $shot ]]; then
    mkdir -p "$VANTARO_FIDELITY_KEEP"
    cp "$shot" "$VANTARO_FIDELITY_KEEP/$name.png"
  fi
done

printf '\n%-52s %7s  %-8s %s\n' movie "error" result reason
printf '%s\n' "${ROWS[@]}"
echo "bound: normalised RMSE <= $BOUND; $passed of $total within it, $excused excused, $failed failed"
((failed == 0)) || FAILS=$failed
finish
