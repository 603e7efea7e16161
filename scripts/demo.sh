#!/usr/bin/env bash
# Builds Orvane and converts the bundled sample photographs.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

orvane_install_packages "${ORVANE_PACKAGES[@]}"
BUILD="${BUILD_DIR:-$ORVANE_ROOT/build}"
orvane_configure "$BUILD" -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD" -j "$(nproc)" --target orvane-convert orvane

# Work on a copy so that the repository stays clean.
DEMO="$BUILD/demo"
rm -rf "$DEMO"
mkdir -p "$DEMO/photos"
cp "$ORVANE_ROOT"/samples/*.jpg "$ORVANE_ROOT"/samples/*.JPG "$DEMO/photos/"

echo
echo "Converting the sample photographs in $DEMO/photos:"
status=0
"$BUILD/bin/orvane-convert" "$DEMO/photos" || status=$?

echo
echo "The FITS files are in $DEMO/photos/FITS:"
(cd "$DEMO/photos/FITS" && find . -name '*.fit' | sort | sed 's/^\.\//  /')
echo
echo "Convert your own photos:  $BUILD/bin/orvane-convert FOLDER"
echo "or with the dialog:       $BUILD/bin/orvane"
exit "$status"
