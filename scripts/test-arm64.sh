#!/usr/bin/env bash
# The arm64 (Raspberry Pi) build, cross-built on this amd64 machine and
# tested under qemu-aarch64; what scripts/test.sh --arch arm64 runs.
#   1. orvane-convert for this machine (in BUILD_DIR, default build/), whose
#      FITS files the arm64 one must write byte for byte;
#   2. the arm64 build (BUILD_DIR-arm64) with its tests, run by ctest through
#      qemu: the engine, the command line, the robustness tests, the dialog on
#      Qt's offscreen platform, the packaging checks, and the same bytes as
#      this machine's orvane-convert for the samples and a corpus of photos;
#   3. without --quick: the arm64 Debian package (scripts/package.sh --arch
#      arm64, into BUILD_DIR-deb), lintian, and the package installed into an
#      arm64 Debian 12 system (tests/packaging/arm64_chroot.sh).
#   scripts/test-arm64.sh [--quick]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

quick=0
[ "${1:-}" = "--quick" ] && quick=1

# As a user these only say how; the install below then says what is missing.
orvane_add_architecture arm64 || true
orvane_install_packages "${ORVANE_PACKAGES[@]}" "${ORVANE_ARM64_PACKAGES[@]}"
orvane_enable_qemu_aarch64
BUILD="${BUILD_DIR:-$ORVANE_ROOT/build}"

echo "== orvane-convert for this machine ($BUILD)"
orvane_configure "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" -j "$(nproc)" --target orvane-convert

echo "== arm64 build ($BUILD-arm64)"
# Configured on every run, so that it always compares with $BUILD.
cmake -S "$ORVANE_ROOT" -B "$BUILD-arm64" \
  -DCMAKE_TOOLCHAIN_FILE="$ORVANE_ROOT/cmake/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_BUILD_BENCH=OFF \
  -DORVANE_HOST_CONVERT="$BUILD/bin/orvane-convert" >/dev/null
cmake --build "$BUILD-arm64" -j "$(nproc)"

echo "== Tests under qemu-aarch64"
# Left out: the dialog in a real X server (label desktop). It passes under
# qemu too, but takes four minutes there, and its waits for windows are
# meant for a program at native speed; the normal run has it.
ctest --test-dir "$BUILD-arm64" --output-on-failure -j 2 -LE desktop

if [ "$quick" -eq 0 ]; then
  echo "== arm64 Debian package ($BUILD-deb)"
  PACKAGE_DIR="$BUILD-deb" "$ORVANE_ROOT/scripts/package.sh" --arch arm64
  deb="$BUILD-deb/orvane_$(dpkg-parsechangelog -l "$ORVANE_ROOT/packaging/debian/changelog" \
    -S Version)_arm64.deb"
  bash "$ORVANE_ROOT/tests/packaging/package_contents.sh" "$deb"
  echo "== lintian"
  lintian --info --fail-on error,warning "$deb"
  echo "== The package in an arm64 Debian 12 system"
  bash "$ORVANE_ROOT/tests/packaging/arm64_chroot.sh" "$deb" "$BUILD/bin/orvane-convert"
fi
