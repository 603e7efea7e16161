#!/usr/bin/env bash
# Builds Orvane and runs every test: once in a normal build, once built with
# AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz target for a
# short while (FUZZ_SECONDS, default 30); then it builds the Debian package
# and checks it with lintian; last it cross-builds the programs for 64-bit
# Windows and runs their tests under Wine (scripts/windows.sh --no-qt-build:
# the dialog too when Qt for Windows is in the cache already).
#   scripts/test.sh                  everything
#   scripts/test.sh --quick          the normal build only
#   scripts/test.sh --arch arm64     the arm64 build instead, tested under qemu
#                                    (scripts/test-arm64.sh; --quick as well)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

quick=0
arch=
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --arch) arch=${2:?"test.sh: --arch needs an architecture (arm64)"}; shift ;;
    *) echo "usage: scripts/test.sh [--quick] [--arch arm64]" >&2; exit 2 ;;
  esac
  shift
done
if [ -n "$arch" ] && [ "$arch" != "$(dpkg --print-architecture)" ]; then
  [ "$arch" = arm64 ] || { echo "test.sh: no build for $arch here; arm64 can be tested" >&2; exit 2; }
  if [ "$quick" -eq 1 ]; then
    exec bash "$ORVANE_ROOT/scripts/test-arm64.sh" --quick
  fi
  exec bash "$ORVANE_ROOT/scripts/test-arm64.sh"
fi

if [ "$quick" -eq 1 ]; then
  orvane_install_packages "${ORVANE_PACKAGES[@]}"
else
  orvane_install_packages "${ORVANE_PACKAGES[@]}" "${ORVANE_WINDOWS_PACKAGES[@]}"
fi
BUILD="${BUILD_DIR:-$ORVANE_ROOT/build}"

echo "== Build ($BUILD)"
orvane_build "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== Tests"
ctest --test-dir "$BUILD" --output-on-failure -j 2

if [ "$quick" -eq 0 ]; then
  echo "== Build with AddressSanitizer and UndefinedBehaviorSanitizer ($BUILD-sanitize)"
  orvane_build "$BUILD-sanitize" -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON \
    -DORVANE_BUILD_BENCH=OFF
  echo "== Tests under the sanitizers"
  ASAN_OPTIONS="abort_on_error=0:detect_leaks=1:strict_string_checks=1" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir "$BUILD-sanitize" --output-on-failure -j 2
fi

if [ "$quick" -eq 0 ]; then
  echo "== Fuzz targets, ${FUZZ_SECONDS:-30} s each"
  BUILD_DIR="$BUILD-fuzz" "$ORVANE_ROOT/fuzz/run.sh" "${FUZZ_SECONDS:-30}"
fi

if [ "$quick" -eq 0 ]; then
  echo "== Debian package ($BUILD-deb)"
  PACKAGE_DIR="$BUILD-deb" "$ORVANE_ROOT/scripts/package.sh"
  deb="$BUILD-deb/orvane_$(dpkg-parsechangelog -l "$ORVANE_ROOT/packaging/debian/changelog" \
    -S Version)_$(dpkg --print-architecture).deb"
  bash "$ORVANE_ROOT/tests/packaging/package_contents.sh" "$deb"
  echo "== lintian"
  lintian --info --fail-on error,warning "$deb"
fi

if [ "$quick" -eq 0 ]; then
  echo "== Windows build, tested under Wine ($BUILD-win64)"
  BUILD_DIR="$BUILD-win64" ORVANE_HOST_CONVERT="$BUILD/bin/orvane-convert" \
    "$ORVANE_ROOT/scripts/windows.sh" --no-qt-build
fi
