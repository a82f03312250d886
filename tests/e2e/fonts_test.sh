#!/usr/bin/env bash
# Device text: a movie with a Chinese line in each Windows font name that
# presentations use (宋体, SimSun, 黑体, SimHei, 微软雅黑, Microsoft YaHei,
# 楷体, KaiTi, _sans, _serif, _typewriter, Arial, Times New Roman, Courier
# New) shows the glyphs of every line, 宋体 and 黑体 in different faces, and
# _serif text in another face than _sans.
source "$(dirname "$0")/lib.sh"

NAMES=(宋体 SimSun 黑体 SimHei 微软雅黑 "Microsoft YaHei" 楷体 KaiTi _sans _serif _typewriter Arial "Times New Roman" "Courier New")
mkdir -p "$SCRATCH/p"
cp "$BUILD/movies/fonts.swf" "$SCRATCH/p/VantaroShower.swf"
pack "$SCRATCH/p" "$SCRATCH/player"
start "$SCRATCH/player" "$SCRATCH/tmp"
viewer_window "$PID" >/dev/null || { fail "no viewer window"; cat "$LOG"; finish; }

# The stage (640 x 640, bands of 40) fills the screen's height.
band_setup 640
wait_for_text

# Eight CJK glyphs of 24 px at this scale hold well over a thousand dark
# pixels; a line without its glyphs holds none.
for i in "${!NAMES[@]}"; do
  band "$i" "$SCRATCH/b$i.png"
  n=$(dark_pixels "$SCRATCH/b$i.png")
  check "${NAMES[$i]}: Chinese glyphs drawn ($n dark pixels)" test "$n" -gt 600 -a "$n" -lt $((SW * BAND_H / 3))
done

differs() { # differs A.png B.png: more than a few pixels apart
  local ae
  ae=$(compare -metric AE -fuzz 20% "$1" "$2" null: 2>&1 || true)
  [[ ${ae%% *} =~ ^[0-9]+$ ]] && ((${ae%% *} > 200))
}
check "宋体 and 黑体 in different faces" differs "$SCRATCH/b0.png" "$SCRATCH/b2.png"
band 14 "$SCRATCH/latin_sans.png"
band 15 "$SCRATCH/latin_serif.png"
n=$(dark_pixels "$SCRATCH/latin_sans.png")
check "_sans Latin text drawn ($n dark pixels)" test "$n" -gt 600 -a "$n" -lt $((SW * BAND_H / 3))
check "_serif in another face than _sans" differs "$SCRATCH/latin_sans.png" "$SCRATCH/latin_serif.png"

kill -TERM "$PID"
wait_exit "$PID" 30 && check "ends with 0" test "$CODE" = 0
grep -q '^\[runtime\]' "$LOG" && { echo "runtime messages:"; grep '^\[runtime\]' "$LOG" | head -5; }
finish
