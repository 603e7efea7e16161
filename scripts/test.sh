#!/usr/bin/env bash
# Builds Orvane and runs every test.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

orvane_install_packages "${ORVANE_PACKAGES[@]}"
BUILD="${BUILD_DIR:-$ORVANE_ROOT/build}"
orvane_build "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "Running the tests in $BUILD"
ctest --test-dir "$BUILD" --output-on-failure -j 2
