#!/usr/bin/env bash
# Builds Orvane for 64-bit Windows on Debian: installs the cross tools (as
# root; otherwise prints the apt-get line), cross-builds the libraries from
# Debian's source packages into a cache outside the clone (once; again only
# when a library's inputs change), runs the libraries' smoke test under Wine
# (scripts/windows/smoke.sh), then configures and builds the programs with
# MinGW-w64 in build-win64/ (or BUILD_DIR); what does not compile is listed.
#   scripts/windows.sh                    libraries, then the programs
#   scripts/windows.sh --libraries [NAME...]   only the libraries (all, or those named)
# ORVANE_WIN_CACHE (default /var/cache/orvane/win64) holds the sources, the
# libraries' prefixes, their stamps and logs, and the Wine prefix.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
export ORVANE_ROOT
export ORVANE_WIN_CACHE="${ORVANE_WIN_CACHE:-/var/cache/orvane/win64}"
source "$ORVANE_ROOT/scripts/windows/sources.sh"
source "$ORVANE_ROOT/scripts/windows/libraries.sh"
export ORVANE_WIN_TOOLCHAIN ORVANE_WIN_JOBS

only_libraries=0
wanted=()
if [ "${1:-}" = "--libraries" ]; then
  only_libraries=1
  shift
  wanted=("$@")
fi

orvane_install_packages "${ORVANE_WINDOWS_PACKAGES[@]}"
mkdir -p "$ORVANE_WIN_CACHE"
orvane_win_enable_deb_src

echo "== Windows libraries ($ORVANE_WIN_CACHE)"
# One run at a time builds into the cache: a second one waits here.
exec 9>"$ORVANE_WIN_CACHE/.lock"
if ! flock -n 9; then
  echo "Another run is building the libraries; waiting for it"
  flock 9
fi
for entry in "${ORVANE_WIN_LIBRARIES[@]}"; do
  read -r name pkg <<<"$entry"
  if [ "${#wanted[@]}" -gt 0 ] && [[ " ${wanted[*]} " != *" $name "* ]]; then
    continue
  fi
  orvane_win_library "$name" "$pkg"
done
flock -u 9
[ "$only_libraries" -eq 1 ] && exit 0

# Wine's first start makes its prefix (a minute or so); later ones reuse it.
if [ ! -f "$ORVANE_WIN_CACHE/wine/system.reg" ]; then
  echo "== Wine prefix ($ORVANE_WIN_CACHE/wine)"
  orvane_win_timed "wine prefix" bash -c \
    '"$1" wineboot --init >/dev/null 2>&1 && WINEPREFIX="$2" wineserver --wait' \
    _ "$ORVANE_ROOT/scripts/windows/wine-run.sh" "$ORVANE_WIN_CACHE/wine"
fi

BUILD="${BUILD_DIR:-$ORVANE_ROOT/build-win64}"
echo "== Libraries' smoke test under Wine ($BUILD-smoke)"
"$ORVANE_ROOT/scripts/windows/smoke.sh" "$BUILD-smoke"

gui=OFF
[ -f "$ORVANE_WIN_CACHE/stamps/qt" ] && gui=ON
echo "== Build ($BUILD, dialog: $gui)"
mkdir -p "$BUILD"
cmake -G Ninja -S "$ORVANE_ROOT" -B "$BUILD" \
  -DCMAKE_TOOLCHAIN_FILE="$ORVANE_WIN_TOOLCHAIN" -DORVANE_WIN_CACHE="$ORVANE_WIN_CACHE" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_BUILD_GUI="$gui" -DORVANE_BUILD_BENCH=OFF \
  >"$BUILD/configure.log" 2>&1 || { cat "$BUILD/configure.log" >&2; exit 1; }
# Keep going past files that do not compile, so that one run lists them all.
log="$BUILD/build.log"
if ! nice -n 10 cmake --build "$BUILD" -j "$ORVANE_WIN_JOBS" -- -k 0 >"$log" 2>&1; then
  echo "The Windows build failed; what does not compile or link (full log: $log):" >&2
  grep -E '^FAILED: ' "$log" | sed 's/^FAILED: /  /' >&2
  grep -E ': (fatal )?error: |undefined reference to' "$log" | sed "s|$ORVANE_ROOT/||" \
    | sort | uniq | head -n 200 >&2
  exit 1
fi
echo "Built: $BUILD/bin"
