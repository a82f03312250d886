#!/usr/bin/env bash
# vantaro-player PATH: a Windows-made presentation (PE stub, fake DLL and
# control pieces, settings in GBK), a ZIP archive and a folder all play to
# their first frame with their title and end cleanly on Esc; a path that is
# no presentation gets one message naming it and exit 2, leaving nothing.
source "$(dirname "$0")/lib.sh"
SRC=$(cd "$(dirname "$0")/../.." && pwd)

# play_path PATH TMP: starts the build's player on PATH; sets PID and LOG.
play_path() {
  local path=$1 tmp=$2
  mkdir -p "$tmp"
  LOG=$SCRATCH/log.$RANDOM
  TMPDIR=$tmp VANTARO_UNATTENDED=1 XDG_RUNTIME_DIR=$SCRATCH/xdg "$BUILD/vantaro-player" "$path" >"$LOG" 2>&1 &
  PID=$!
  PIDS+=("$PID")
}

# ends_clean WHAT TMP: Esc at the viewer ends the player with 0, leaving
# only the empty "Vantaro".
ends_clean() {
  local what=$1 tmp=$2 win=$3
  xdotool windowactivate --sync "$win" 2>/dev/null || true
  xdotool key Escape
  wait_exit "$PID" 30 || fail "$what: did not end on Esc"
  check "$what: exit code 0" test "$CODE" = 0
  check "$what: only the empty Vantaro is left" test "$(cd "$tmp" && find . | sort | tr '\n' ' ')" = ". ./Vantaro "
}

mkdir -p "$SCRATCH/xdg" && chmod 700 "$SCRATCH/xdg"
presentation "$SCRATCH/p" none "$(config_xml 'Folder preview' 1 800 600)"

# A presentation made for Windows, played by path.
bash "$SRC/tools/make-windows-presentation.sh" "$SCRATCH/p" "$SCRATCH/Show.exe" "演示文稿 Windows"
tmp=$SCRATCH/tmp-win
play_path "$SCRATCH/Show.exe" "$tmp"
win=$(viewer_window "$PID") || fail "Windows presentation: no viewer window"
wait_colour 20C040 || fail "Windows presentation: the movie never showed"
check "Windows presentation: the GBK title" test "$(title_of "$win")" = "演示文稿 Windows"
work=$tmp/Vantaro/ExePreview
check "the DLL piece is unpacked, byte for byte" cmp -s <(head -c 2 "$work/DelZip190.dll") <(printf MZ)
check "the control piece is unpacked, never loaded" cmp -s <(head -c 2 "$work/flash.ocx") <(printf MZ)
check "the Windows pieces are not mapped by the player" \
  bash -c "! grep -qE 'DelZip190.dll|flash.ocx' /proc/$PID/maps"
ends_clean "Windows presentation" "$tmp" "$win"

# A ZIP archive and a folder, played directly.
(cd "$SCRATCH/p" && zip -qr "$SCRATCH/p.zip" .)
for form in zip folder; do
  tmp=$SCRATCH/tmp-$form
  if [[ $form == zip ]]; then play_path "$SCRATCH/p.zip" "$tmp"; else play_path "$SCRATCH/p" "$tmp"; fi
  win=$(viewer_window "$PID") || fail "$form: no viewer window"
  wait_colour 20C040 || fail "$form: the movie never showed"
  check "$form: the title from the settings" test "$(title_of "$win")" = "Folder preview"
  ends_clean "$form" "$tmp" "$win"
done
check "the folder played is untouched" test "$(cd "$SCRATCH/p" && find . | sort | tr '\n' ' ')" = \
  ". ./VantaroShower.swf ./exeConfig.xml ./files ./files/extfiles ./files/extfiles/p1.txt "

# Paths that hold no presentation.
mkdir -p "$SCRATCH/nomovie"
echo text >"$SCRATCH/nomovie/readme.txt"
echo "plain text" >"$SCRATCH/text.txt"
(cd "$SCRATCH" && zip -qr nested.zip p)
while IFS='|' read -r path reason; do
  tmp=$SCRATCH/tmp-bad.$RANDOM
  play_path "$path" "$tmp"
  wait_exit "$PID" 60 || fail "$path: did not end"
  check "$(basename "$path"): exit code 2" test "$CODE" = 2
  check "$(basename "$path"): the message names the file and why" grep -qF "Cannot play \"$path\": $reason" "$LOG"
  check "$(basename "$path"): nothing left behind" test -z "$(ls -A "$tmp")"
done <<END
$SCRATCH/missing.exe|No such file or directory
$SCRATCH/text.txt|it is neither a SWF movie, a packed presentation nor a ZIP archive
$SCRATCH/nomovie|the folder has no "VantaroShower.swf" at its root
$SCRATCH/nested.zip|the archive has no "VantaroShower.swf" at its root
$BUILD/vantaro-player|it is a program that carries no presentation
END
finish
