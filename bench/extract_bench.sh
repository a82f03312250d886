#!/usr/bin/env bash
# Extraction speed: vantaro-extract (with progress on) against unzip and
# bsdtar on one archive of about 200 MB in about 2,000 files, half of them
# text-like and deflated, half random (partly stored).
#
#   bash bench/extract_bench.sh BUILD_DIR [ROUNDS]
#
# The archive is made once and kept in $BENCH_DATA (default BUILD_DIR/bench-data).
set -euo pipefail

BUILD=${1:?usage: extract_bench.sh BUILD_DIR [ROUNDS]}
ROUNDS=${2:-5}
BUILD=$(cd "$BUILD" && pwd)
EXTRACT=$BUILD/vantaro-extract
DATA=${BENCH_DATA:-$BUILD/bench-data}
ARCHIVE=$DATA/extract-bench.zip

for tool in "$EXTRACT" unzip bsdtar zip; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

make_archive() {
  local src=$DATA/src
  rm -rf "$src" "$ARCHIVE"
  mkdir -p "$src"
  # About 2 MB of word salad as the source of the text-like files.
  awk 'BEGIN { srand(7); split("slide movie frame presentation loading config font picture thumb the of and to in 0 1 2 3 4 5 6 7 8 9 <xml> </xml> {} ; =", w, " ");
               n = length(w); for (i = 0; i < 450000; i++) { printf "%s%s", w[int(rand() * n) + 1], (i % 13 == 12) ? "\n" : " " } }' \
    > "$DATA/corpus.txt"
  local corpus_size
  corpus_size=$(stat -c %s "$DATA/corpus.txt")
  local i dir size
  for ((i = 0; i < 2000; i++)); do
    dir=$src/d$((i % 40))/s$((i % 7))
    mkdir -p "$dir"
    # Random files of 2 to 340 KB, text files of 1 to 200 KB.
    size=$(( (i * 7919 % 199) * 1000 + 1000 ))
    ((i % 2)) && size=$((size * 17 / 10 + 1000))
    if ((i % 2)); then
      head -c "$size" /dev/urandom > "$dir/f$i.bin"
    else
      local off=$(( (i * 104729) % (corpus_size - size > 0 ? corpus_size - size : 1) ))
      head -c "$((off + size))" "$DATA/corpus.txt" | tail -c "$size" > "$dir/f$i.txt"
    fi
  done
  # Info-ZIP stores what does not shrink; the text files are deflated.
  (cd "$src" && zip -q -r "$ARCHIVE" .)
  rm -rf "$src"
}

mkdir -p "$DATA"
if [[ ! -s $ARCHIVE ]]; then
  echo "Making $ARCHIVE ..." >&2
  make_archive
fi
entries=$(unzip -Z1 "$ARCHIVE" | wc -l)
stored=$(unzip -Zv "$ARCHIVE" | grep -c 'compression method:.*none (stored)' || true)
echo "archive: $(du -m "$ARCHIVE" | cut -f1) MB, $entries entries ($stored stored), $(unzip -Zt "$ARCHIVE" | awk '{print int($3/1048576)}') MB unpacked"

OUT=$(mktemp -d "${TMPDIR:-/tmp}/extract-bench.XXXXXX")
trap 'rm -rf "$OUT"' EXIT

run_vantaro() { "$EXTRACT" --progress "$ARCHIVE" "$OUT/x" > /dev/null; }
run_unzip() { unzip -qo "$ARCHIVE" -d "$OUT/x"; }
run_bsdtar() { mkdir -p "$OUT/x" && bsdtar -xf "$ARCHIVE" -C "$OUT/x"; }

declare -A real cpu
names=(vantaro unzip bsdtar)
# One warm-up each so that the archive is in the page cache for everyone.
for n in "${names[@]}"; do rm -rf "$OUT/x"; "run_$n"; done
TIMEFORMAT='%3R %3U %3S'
for ((r = 0; r < ROUNDS; r++)); do
  for n in "${names[@]}"; do
    rm -rf "$OUT/x"
    sync
    { time "run_$n" 2>> "$OUT/errors"; } 2> "$OUT/time"
    read -r t u s < "$OUT/time"
    real[$n]+="$t "
    cpu[$n]+="$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.3f", u + s }') "
  done
done
if [[ -s $OUT/errors ]]; then
  echo "errors during the runs:" >&2
  sort -u "$OUT/errors" | head >&2
fi

median() { tr ' ' '\n' | grep . | sort -n | awk '{ a[NR] = $1 } END { printf "%.3f", NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
declare -A mr mc
printf '%-8s %9s %9s   %s\n' tool "real s" "cpu s" "real s of each round"
for n in "${names[@]}"; do
  mr[$n]=$(echo "${real[$n]}" | median)
  mc[$n]=$(echo "${cpu[$n]}" | median)
  printf '%-8s %9s %9s   %s\n' "$n" "${mr[$n]}" "${mc[$n]}" "${real[$n]}"
done
echo "(medians over $ROUNDS rounds; cpu = user + system time of the process)"
awk -v v="${mr[vantaro]}" -v b="${mr[bsdtar]}" -v u="${mr[unzip]}" \
    -v cv="${mc[vantaro]}" -v cb="${mc[bsdtar]}" -v cu="${mc[unzip]}" 'BEGIN {
  printf "ratio vantaro/bsdtar  real %.2f  cpu %.2f\n", v / b, cv / cb
  printf "ratio vantaro/unzip   real %.2f  cpu %.2f\n", v / u, cv / cu
}'
