#!/usr/bin/env bash
# Makes the Windows packages from the cross-built programs:
#   orvane-VERSION-win64.zip         the programs, their DLLs and Qt plugins,
#                                    README and the licences
#   orvane-VERSION-win64-setup.exe   the NSIS installer of the same files
#   packaging/windows/package.sh PROGRAM_FOLDER OUTPUT_FOLDER
# PROGRAM_FOLDER holds orvane.exe and orvane-convert.exe. The DLLs are found
# by following the programs' imports through the cross-built libraries'
# prefixes and the MinGW runtime, so exactly what they load is shipped.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cache="${ORVANE_WIN_CACHE:-/var/cache/orvane/win64}"
programs="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
version=$(sed -n 's/^project(Orvane VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name="orvane-$version-win64"
stage="$out/$name"
objdump=x86_64-w64-mingw32-objdump

search=("$cache"/prefix/*/bin /usr/lib/gcc/x86_64-w64-mingw32/*-posix /usr/x86_64-w64-mingw32/lib)

rm -rf "$stage"
mkdir -p "$stage/licences"
cp "$programs/orvane.exe" "$programs/orvane-convert.exe" "$stage/"

# Qt's plugins that the dialog loads: the Windows platform and its style.
qt="$cache/prefix/qt"
if [ -d "$qt/plugins" ]; then
  mkdir -p "$stage/platforms" "$stage/styles"
  cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
  cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
fi

# Copies into the stage every DLL that the files "$@" import and that is not
# a part of Windows, and so on for those DLLs.
copy_imports() {
  local file dll dir found
  for file in "$@"; do
    for dll in $("$objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p'); do
      [ -f "$stage/$dll" ] && continue
      found=
      for dir in "${search[@]}"; do
        if [ -f "$dir/$dll" ]; then found="$dir/$dll"; break; fi
      done
      [ -n "$found" ] || continue   # a Windows DLL (KERNEL32.dll, USER32.dll, ...)
      cp "$found" "$stage/$dll"
      copy_imports "$stage/$dll"
    done
  done
}
shopt -s nullglob
copy_imports "$stage"/*.exe "$stage"/platforms/*.dll "$stage"/styles/*.dll
shopt -u nullglob

# Shipped without their debugging sections (the build folder keeps them).
x86_64-w64-mingw32-strip --strip-unneeded "$stage"/*.exe "$stage"/*.dll
[ -d "$stage/platforms" ] && x86_64-w64-mingw32-strip --strip-unneeded "$stage"/platforms/*.dll "$stage"/styles/*.dll

# The icon, drawn from the dialog's XPM pictures.
/usr/bin/convert "$root/src/ui/icons/orvane_32.xpm" "$root/src/ui/icons/orvane_16.xpm" "$stage/orvane.ico"

# README and licences: Orvane's, and those of every library shipped.
sed 's/$/\r/' "$root/README.md" > "$stage/README.txt"
crlf() { sed 's/$/\r/' "$1" > "$stage/licences/$2"; }
crlf "$root/packaging/debian/copyright" orvane.txt
src="$cache/sources"
crlf "$(ls -d "$src"/libjpeg-turbo_*)/LICENSE.md" libjpeg-turbo.txt
crlf "$(ls -d "$src"/libjpeg-turbo_*)/README.ijg" libjpeg-turbo-ijg.txt
crlf "$(ls -d "$src"/cfitsio_*)/License.txt" cfitsio.txt
crlf "$(ls -d "$src"/libexif_*)/COPYING" libexif.txt
crlf /usr/share/doc/libz-mingw-w64/copyright zlib.txt
crlf /usr/share/doc/gcc-mingw-w64-base/copyright gcc-runtime.txt
crlf /usr/share/doc/mingw-w64-common/copyright mingw-w64-winpthreads.txt
if [ -d "$stage/platforms" ]; then
  qtsrc="$(ls -d "$src"/qt6-base_*)"
  crlf "$qtsrc/LICENSES/LGPL-3.0-only.txt" qt-LGPL-3.0.txt
  crlf "$qtsrc/LICENSES/GPL-3.0-only.txt" qt-GPL-3.0.txt
  printf '%s\r\n' "Qt $(basename "$qtsrc" | sed 's/^qt6-base_//; s/+.*//') is used under the GNU LGPL version 3;" \
    "its source is Debian's qt6-base source package, unchanged but for Debian's patches." \
    > "$stage/licences/qt.txt"
fi

rm -f "$out/$name.zip"
(cd "$out" && zip -qr9 "$name.zip" "$name")
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$out/$name-setup.exe" \
  "$root/packaging/windows/orvane.nsi"
echo "Made $out/$name.zip and $out/$name-setup.exe"
