#!/usr/bin/env bash
# make-windows-presentation.sh FOLDER OUTPUT [CAPTION]
# Builds a presentation shaped like one the authoring tool makes for Windows:
# a small PE-like program stub ("MZ", a PE header, no code that runs), then
# the archive of FOLDER with its settings file's caption in code page 936
# (GBK) under a "utf-8" declaration, a fake engine DLL and a fake control,
# each piece followed by its 64-bit little-endian length. Nothing in it is a
# real Windows program; it exercises the player's reading of such files.
set -euo pipefail
folder=${1:?usage: $0 FOLDER OUTPUT [CAPTION]}
out=${2:?usage: $0 FOLDER OUTPUT [CAPTION]}
caption=${3:-演示文稿 Windows}
work=$(mktemp -d "${TMPDIR:-/tmp}/winpres.XXXXXX")
trap 'rm -rf "$work"' EXIT

le64() { # le64 N: eight bytes, little-endian
  local n=$1 i s=''
  for i in 0 1 2 3 4 5 6 7; do s+=$(printf '\\%03o' $(((n >> (8 * i)) & 255))); done
  printf "$s"
}
le32() { local n=$1 i s=''; for i in 0 1 2 3; do s+=$(printf '\\%03o' $(((n >> (8 * i)) & 255))); done; printf "$s"; }
le16() { printf "$(printf '\\%03o\\%03o' $(($1 & 255)) $((($1 >> 8) & 255)))"; }

# pe_stub FILE TEXT CHARACTERISTICS: "MZ" header pointing at a PE header for
# i386 with one empty section table, then TEXT as a marker; padded to 1 KiB.
pe_stub() {
  local file=$1 text=$2 chars=$3
  {
    printf 'MZ'
    head -c 58 /dev/zero
    le32 64 # e_lfanew
    printf 'PE\0\0'
    le16 0x014c # i386
    le16 0      # sections
    le32 0; le32 0; le32 0
    le16 0      # optional header size
    le16 "$chars"
    printf '%s' "$text"
  } >"$file"
  truncate -s 1024 "$file"
}
pe_stub "$work/stub.exe" "This program cannot be run in DOS mode." 0x0103
pe_stub "$work/engine.dll" "DZ_Abort DZ_Banner DZ_Exec DZ_Name DZ_Path DZ_PrivVersion DZ_Version" 0x2102
pe_stub "$work/control.ocx" "Shockwave Flash Flash.ocx DllRegisterServer DllGetClassObject" 0x2102

mkdir "$work/p"
cp -R "$folder/." "$work/p/"
rm -f "$work/p"/[eE][xX][eE][cC][oO][nN][fF][iI][gG].[xX][mM][lL]
{
  printf '<?xml version="1.0" encoding="utf-8"?>\r\n<ExeConfig><ExeCaption><![CDATA['
  printf '%s' "$caption" | iconv -f UTF-8 -t GBK
  printf ']]></ExeCaption><WindowOpenMode>1</WindowOpenMode><WindowOpenWidth>800</WindowOpenWidth><WindowOpenHeight>600</WindowOpenHeight></ExeConfig>'
} >"$work/p/exeConfig.xml"
(cd "$work/p" && zip -qrX "$work/data.zip" .)

{
  cat "$work/stub.exe"
  cat "$work/data.zip"; le64 "$(stat -c %s "$work/data.zip")"
  cat "$work/engine.dll"; le64 "$(stat -c %s "$work/engine.dll")"
  cat "$work/control.ocx"; le64 "$(stat -c %s "$work/control.ocx")"
} >"$out"
