#!/usr/bin/env bash
# Proves the cross-built Windows libraries work: builds the small programs of
# scripts/windows/smoke with the MinGW-w64 toolchain, runs their tests under
# Wine (ctest, through the cross-compiling emulator) and, when Qt is in the
# cache, shows the Qt dialog under Wine in Xvfb and saves a screenshot.
#   scripts/windows/smoke.sh [BUILD_FOLDER]   (default build-win64-smoke)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export ORVANE_WIN_CACHE="${ORVANE_WIN_CACHE:-/var/cache/orvane/win64}"
build="${1:-$root/build-win64-smoke}"
run="$root/scripts/windows/wine-run.sh"

mkdir -p "$build"
cmake -G Ninja -S "$root/scripts/windows/smoke" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DORVANE_WIN_CACHE="$ORVANE_WIN_CACHE" >"$build/configure.log" 2>&1 \
  || { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j "${ORVANE_WIN_JOBS:-2}"
ctest --test-dir "$build" --output-on-failure

# The CFITSIO files that the Windows program wrote pass fitsverify.
fitsverify -q "$build/smoke.fits"

if [ -f "$build/qt_smoke.exe" ]; then
  echo "== The Qt dialog under Wine in Xvfb"
  shot="$build/qt_smoke.png"
  # Xvfb's display, the dialog (closing itself after 8 s), and a screenshot
  # of the whole screen taken while it shows.
  xvfb-run -a -s "-screen 0 800x600x24" bash -c '
    "$1" "$2/qt_smoke.exe" 8000 > "$2/qt_smoke.out" 2>&1 &
    pid=$!
    sleep 6
    import -window root "$3"
    wait $pid' _ "$run" "$build" "$shot"
  cat "$build/qt_smoke.out"
  grep -q '^platform windows' "$build/qt_smoke.out"
  echo "Screenshot: $shot"
fi
