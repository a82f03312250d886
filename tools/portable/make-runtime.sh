#!/usr/bin/env bash
# Builds the runtime image of portable presentations: the player and every
# library and resource it needs beyond the base of a desktop system, as a
# squashfs image (zstd). The base, taken from the recipient's machine: glibc,
# the C++ runtime, the X11 and Wayland client libraries with the keyboard
# layouts (xkb-data, which the web engine reads from its fixed place), and
# libGL/EGL with the GPU drivers (so that a real GPU is used).
#
#   make-runtime.sh PLAYER UI_FONT OUTPUT_IMAGE [ZSTD_LEVEL]
set -euo pipefail
player=$1 ui_font=$2 output=$3 level=${4:-19}

qt_libexec=$(qtpaths6 --query QT_INSTALL_LIBEXECS 2>/dev/null || echo /usr/lib/qt6/libexec)
qt_plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
qt_data=$(qtpaths6 --query QT_INSTALL_DATA 2>/dev/null || echo /usr/share/qt6)
qt_translations=$(qtpaths6 --query QT_INSTALL_TRANSLATIONS 2>/dev/null || echo /usr/share/qt6/translations)

tree=$(mktemp -d "${output}.tree.XXXXXX")
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{bin,lib,libexec,plugins/platforms,plugins/xcbglintegrations,resources,translations/qtwebengine_locales,fonts/ui}

# Debugging symbols stay behind: the image is what the recipient downloads.
objcopy --strip-all "$player" "$tree/bin/vantaro-player"
objcopy --strip-all "$qt_libexec/QtWebEngineProcess" "$tree/libexec/QtWebEngineProcess"
cp "$qt_plugins/platforms/libqxcb.so" "$tree/plugins/platforms/"
cp "$qt_plugins"/xcbglintegrations/libqxcb-{glx,egl}-integration.so "$tree/plugins/xcbglintegrations/"
# The engine's resources without its developer tools, and one locale.
cp "$qt_data"/resources/qtwebengine_resources{,_100p,_200p}.pak "$tree/resources/"
[[ -f $qt_data/resources/icudtl.dat ]] && cp "$qt_data/resources/icudtl.dat" "$tree/resources/"
[[ -f $qt_data/resources/v8_context_snapshot.bin ]] && cp "$qt_data/resources/v8_context_snapshot.bin" "$tree/resources/"
cp "$qt_translations/qtwebengine_locales/en-US.pak" "$tree/translations/qtwebengine_locales/"

# Qt finds its plugins, the engine's helper and resources relative to each
# program's folder.
for dir in bin libexec; do
  printf '[Paths]\nPrefix=..\nLibraries=lib\nLibraryExecutables=libexec\nPlugins=plugins\nData=.\nTranslations=translations\n' \
    > "$tree/$dir/qt.conf"
done

# The face of the player's own dialogs; the movies' faces are added per
# presentation into faces/ beside this folder.
cp "$ui_font" "$tree/fonts/ui/"
cat > "$tree/fonts/fonts.conf" <<'CONF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir prefix="relative">ui</dir>
  <dir prefix="relative">../faces</dir>
</fontconfig>
CONF

base='^(ld-linux.*|libc|libm|libmvec|libpthread|libdl|librt|libresolv|libutil|libanl|libBrokenLocale|libstdc\+\+|libgcc_s|libX11|libX11-xcb|libxcb|libXext|libXau|libXdmcp|libwayland-(client|cursor|egl|server)|libGL|libEGL|libGLX|libGLdispatch|libgbm|libdrm)\.so'
elves=("$tree/bin/vantaro-player" "$tree/libexec/QtWebEngineProcess" "$tree"/plugins/*/*.so)
# Each library once, under its soname, as a file (no links in the image).
ldd "${elves[@]}" 2>/dev/null | awk '$2 == "=>" && $3 ~ /^\// { print $1, $3 }' | sort -u |
  while read -r soname path; do
    [[ $soname =~ $base ]] && continue
    [[ -e $tree/lib/$soname ]] || objcopy --strip-unneeded "$path" "$tree/lib/$soname"
  done
# The engine's crypto library loads its token module at run time.
nss=$(dirname "$(ldconfig -p | awk '/libnss3.so / { print $NF; exit }')")
for module in libsoftokn3.so libfreebl3.so libfreeblpriv3.so; do
  [[ -f $nss/$module ]] && cp "$nss/$module" "$tree/lib/"
done

rm -f "$output"
mksquashfs "$tree" "$output" -comp zstd -Xcompression-level "$level" -b 1M -all-root -no-xattrs \
  -processors "$(nproc)" -quiet -no-progress >/dev/null
