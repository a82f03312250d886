#!/usr/bin/env bash
# Device text: the fonts movie has a band with a Chinese line in each font
# name of the player's table, then a Latin line in _sans and one in _serif
# (the bands, top to bottom, in fonts.bands beside the movie, both made from
# the table at build time). Every Chinese band shows its glyphs, 宋体 and
# 黑体 are in different faces, and the _serif Latin line is in another face
# than the _sans one.
source "$(dirname "$0")/lib.sh"

FONTS=() KINDS=()
while IFS=$'\t' read -r font kind; do
  FONTS+=("$font")
  KINDS+=("$kind")
done <"$BUILD/movies/fonts.bands"
((${#FONTS[@]} > 2)) || { fail "no bands in $BUILD/movies/fonts.bands"; finish; }
band_of() { # band_of FONT KIND: the index of that band
  local i
  for i in "${!FONTS[@]}"; do
    [[ ${FONTS[$i]} == "$1" && ${KINDS[$i]} == "$2" ]] && { echo "$i"; return 0; }
  done
  echo "no $2 band in $1" >&2
  return 1
}

mkdir -p "$SCRATCH/p"
cp "$BUILD/movies/fonts.swf" "$SCRATCH/p/VantaroShower.swf"
pack "$SCRATCH/p" "$SCRATCH/player"
start "$SCRATCH/player" "$SCRATCH/tmp"
viewer_window "$PID" >/dev/null || { fail "no viewer window"; cat "$LOG"; finish; }

# The stage (640 wide, 40 rows a band) fills the screen's height.
band_setup $((40 * ${#FONTS[@]}))
wait_for_text

# Eight CJK glyphs of 24 px hold some 600 dark pixels in a light serif face
# at a scale of 1, more in a sans face; a line without its glyphs holds
# none. The floor goes with the square of the scale, which shrinks as the
# table grows: 380 stage pixels' worth (about 600 where 16 bands filled
# 800 screen rows).
ink=$((380 * SH * SH / (STAGE_H * STAGE_H)))
for i in "${!FONTS[@]}"; do
  band "$i" "$SCRATCH/b$i.png"
  [[ ${KINDS[$i]} == chinese ]] || continue
  n=$(dark_pixels "$SCRATCH/b$i.png")
  check "${FONTS[$i]}: Chinese glyphs drawn ($n dark pixels)" test "$n" -gt "$ink" -a "$n" -lt $((SW * BAND_H / 3))
done

differs() { # differs A.png B.png: more than a few pixels apart
  local ae
  ae=$(compare -metric AE -fuzz 20% "$1" "$2" null: 2>&1 || true)
  [[ ${ae%% *} =~ ^[0-9]+$ ]] && ((${ae%% *} > 200))
}
song=$(band_of 宋体 chinese) && hei=$(band_of 黑体 chinese) && sans=$(band_of _sans latin) && serif=$(band_of _serif latin) ||
  { fail "fonts.bands lacks a band the checks need"; finish; }
check "宋体 and 黑体 in different faces" differs "$SCRATCH/b$song.png" "$SCRATCH/b$hei.png"
n=$(dark_pixels "$SCRATCH/b$sans.png")
check "_sans Latin text drawn ($n dark pixels)" test "$n" -gt "$ink" -a "$n" -lt $((SW * BAND_H / 3))
check "_serif in another face than _sans" differs "$SCRATCH/b$sans.png" "$SCRATCH/b$serif.png"

kill -TERM "$PID"
wait_exit "$PID" 30 && check "ends with 0" test "$CODE" = 0
grep -q '^\[runtime\]' "$LOG" && { echo "runtime messages:"; grep '^\[runtime\]' "$LOG" | head -5; }
finish
