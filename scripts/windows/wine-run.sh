#!/bin/sh
# Runs a Windows program under Wine (Debian's wine64) with the DLLs of the
# cross-built libraries and of the MinGW runtime on its search path, in
# Orvane's own Wine prefix, without Wine's debug output or its offers to
# install Mono and Gecko. CMake's cross-compiling emulator for the Windows
# build: ctest runs every test program through it.
#   wine-run.sh PROGRAM.exe [ARGUMENT...]
cache=${ORVANE_WIN_CACHE:-/var/cache/orvane/win64}
export WINEPREFIX="${WINEPREFIX:-$cache/wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

# Z: is the root of the Unix file system in every Wine prefix.
winpath=
for dir in "$cache"/prefix/*/bin /usr/lib/gcc/x86_64-w64-mingw32/*-posix \
           /usr/x86_64-w64-mingw32/lib; do
  [ -d "$dir" ] || continue
  winpath="$winpath${winpath:+;}Z:$(printf '%s' "$dir" | tr / '\\')"
done
export WINEPATH="$winpath${WINEPATH:+;$WINEPATH}"

exec wine "$@"
