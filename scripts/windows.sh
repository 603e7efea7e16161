#!/usr/bin/env bash
# Builds Orvane for 64-bit Windows on Debian: installs the cross tools (as
# root; otherwise prints the apt-get line), cross-builds the libraries from
# Debian's source packages into a cache outside the clone (once; again only
# when a library's inputs change), runs the libraries' smoke test under Wine
# (scripts/windows/smoke.sh), then configures and builds the programs with
# MinGW-w64 in build-win64/ (or BUILD_DIR); what does not compile is listed.
# Then it runs the Windows tests under Wine (ctest, through the toolchain's
# emulator), among them the comparison with orvane-convert built for this
# machine (in BUILD_DIR-host), FITS file by FITS file; makes the zip and the
# NSIS installer in BUILD_DIR/packages and tests the installer under Wine
# (silent install, both programs run, silent uninstall, nothing left).
# A second run redoes only what changed (the packages: when a program did).
#   scripts/windows.sh                    all of it
#   scripts/windows.sh --no-tests         libraries, programs and packages, no tests
#   scripts/windows.sh --libraries [NAME...]   only the libraries (all, or those named)
#   scripts/windows.sh --no-qt-build      never builds Qt (about 2 hours): the
#                                         dialog and the packages only when the
#                                         cache holds Qt already (what CI runs)
# ORVANE_HOST_CONVERT names an orvane-convert already built for this machine
# from the same sources, to compare with instead of building one.
# ORVANE_WIN_CACHE (default /var/cache/orvane/win64) holds the sources, the
# libraries' prefixes, their stamps and logs, and the Wine prefix (another
# one with WINEPREFIX, for a run beside another).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
export ORVANE_ROOT
export ORVANE_WIN_CACHE="${ORVANE_WIN_CACHE:-/var/cache/orvane/win64}"
source "$ORVANE_ROOT/scripts/windows/sources.sh"
source "$ORVANE_ROOT/scripts/windows/libraries.sh"
export ORVANE_WIN_TOOLCHAIN ORVANE_WIN_JOBS

only_libraries=0
tests=ON
build_qt=1
wanted=()
case "${1:-}" in
  --libraries) only_libraries=1; shift; wanted=("$@") ;;
  --no-tests) tests=OFF ;;
  --no-qt-build) build_qt=0 ;;
  "") ;;
  *) echo "usage: scripts/windows.sh [--no-tests | --no-qt-build | --libraries [NAME...]]" >&2
     exit 2 ;;
esac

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
  if [ "$name" = qt ] && [ "$build_qt" -eq 0 ] && ! orvane_win_library_current qt "$pkg"; then
    echo "qt: not in the cache, and not built now: no dialog and no packages in this build"
    qt_missing=1
    continue
  fi
  orvane_win_library "$name" "$pkg"
done
flock -u 9
[ "$only_libraries" -eq 1 ] && exit 0

# Wine's first start makes its prefix (a minute or so); later ones reuse it.
# WINEPREFIX gives a run a prefix of its own: two runs at once in one
# prefix share one Wine server, and one run's end can take the other's
# programs with it.
export WINEPREFIX="${WINEPREFIX:-$ORVANE_WIN_CACHE/wine}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== Wine prefix ($WINEPREFIX)"
  orvane_win_timed "wine prefix" bash -c \
    '"$1" wineboot --init >/dev/null 2>&1 && wineserver --wait' \
    _ "$ORVANE_ROOT/scripts/windows/wine-run.sh"
fi

BUILD="${BUILD_DIR:-$ORVANE_ROOT/build-win64}"
echo "== Libraries' smoke test under Wine ($BUILD-smoke)"
"$ORVANE_ROOT/scripts/windows/smoke.sh" "$BUILD-smoke"

gui=OFF
[ -f "$ORVANE_WIN_CACHE/stamps/qt" ] && [ -z "${qt_missing:-}" ] && gui=ON
host_convert=
if [ "$tests" = ON ] && [ -x "${ORVANE_HOST_CONVERT:-}" ]; then
  host_convert=$ORVANE_HOST_CONVERT
  echo "== orvane-convert for this machine: $host_convert"
elif [ "$tests" = ON ]; then
  # The reference for the Windows build's FITS files: orvane-convert built
  # for this machine from the same sources.
  echo "== orvane-convert for this machine ($BUILD-host)"
  orvane_win_timed "host orvane-convert" bash -c '
    cmake -G Ninja -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_BUILD_GUI=OFF \
      -DORVANE_BUILD_TESTS=ON -DORVANE_BUILD_BENCH=OFF -DORVANE_BUILD_FUZZ=OFF >/dev/null &&
    nice -n 10 cmake --build "$2" -j "$3" --target orvane-convert orvane-make-corpus' \
    _ "$ORVANE_ROOT" "$BUILD-host" "$ORVANE_WIN_JOBS"
  host_convert="$BUILD-host/bin/orvane-convert"
fi

echo "== Build ($BUILD, dialog: $gui, tests: $tests)"
mkdir -p "$BUILD"
cmake -G Ninja -S "$ORVANE_ROOT" -B "$BUILD" \
  -DCMAKE_TOOLCHAIN_FILE="$ORVANE_WIN_TOOLCHAIN" -DORVANE_WIN_CACHE="$ORVANE_WIN_CACHE" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_BUILD_GUI="$gui" -DORVANE_BUILD_BENCH=OFF \
  -DORVANE_BUILD_TESTS="$tests" -DORVANE_HOST_CONVERT="$host_convert" \
  >"$BUILD/configure.log" 2>&1 || { cat "$BUILD/configure.log" >&2; exit 1; }
grep -- '-- .*left out of the Windows build' "$BUILD/configure.log" || true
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

# Wine's server ends three seconds after its last program, and a program
# that starts at that moment dies at once ("wine client error:0: recvmsg:
# Connection reset by peer"), as tests that alternate Linux and Windows
# programs meet on a loaded machine. For the tests, one server is kept with
# Wine's own background programs, started apart from any output (whoever
# reads a test's output would otherwise wait for them), and ended after
# (before the installer's test, which waits for the server to end).
kept_server=0
orvane_win_keep_server() {
  wineserver -w
  wineserver -p </dev/null >/dev/null 2>&1 || return 0
  kept_server=1
  trap orvane_win_end_server EXIT
  "$ORVANE_ROOT/scripts/windows/wine-run.sh" wineboot </dev/null >/dev/null 2>&1 || true
}
orvane_win_end_server() {
  [ "$kept_server" -eq 1 ] || return 0
  kept_server=0
  wineserver -k >/dev/null 2>&1 || true
}

if [ "$tests" = ON ]; then
  echo "== Tests under Wine"
  orvane_win_keep_server
  orvane_win_timed "tests under wine" \
    ctest --test-dir "$BUILD" --output-on-failure -j "$ORVANE_WIN_JOBS"
  orvane_win_end_server
  if [ "$gui" = ON ]; then
    # Status 77: skipped (no Xvfb, openbox, xdotool or tesseract), as it says.
    echo "== The dialog under Wine in Xvfb (screenshots: $BUILD/screenshots/dialog)"
    orvane_win_timed "dialog under wine" bash -c '"$1" "$2" "$3" || [ "$?" -eq 77 ]' \
      _ "$ORVANE_ROOT/tests/windows/dialog_under_wine.sh" "$BUILD" "$BUILD/screenshots/dialog"
  fi
fi

[ "$gui" = ON ] || { echo "No dialog without Qt: no packages"; exit 0; }
packages="$BUILD/packages"
version=$(sed -n 's/^project(Orvane VERSION \([0-9.]*\).*/\1/p' "$ORVANE_ROOT/CMakeLists.txt")
setup="$packages/orvane-$version-win64-setup.exe"
if [ ! -f "$setup" ] || [ -n "$(find "$BUILD/bin" "$ORVANE_ROOT/packaging/windows" \
                                  "$ORVANE_ROOT/README.md" -newer "$setup" -print -quit)" ]; then
  echo "== Packages ($packages)"
  orvane_win_timed "packages" "$ORVANE_ROOT/packaging/windows/package.sh" "$BUILD/bin" "$packages"
  echo "== The installer under Wine"
  orvane_win_timed "installer test" "$ORVANE_ROOT/packaging/windows/install_test.sh" "$setup"
else
  echo "== Packages up to date ($packages)"
fi
