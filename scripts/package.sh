#!/usr/bin/env bash
# Builds the Debian package orvane_VERSION_ARCH.deb with debhelper: both
# programs (a Release build with Debian's hardening flags), the desktop entry,
# the icons, the AppStream metadata, the manual pages, the bash completion,
# the copyright file and the changelog. Its run-time dependencies are
# computed from the binaries (dpkg-shlibdeps).
#   scripts/package.sh               the package goes to build-deb/ (PACKAGE_DIR)
#   scripts/package.sh --arch arm64  the package for arm64 (Raspberry Pi),
#                                    cross-built here with Debian's cross compiler
# The build inside build-deb/ is kept, so a second run rebuilds only what
# changed. Install the package with: sudo apt-get install ./build-deb/orvane_*.deb
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

arch=$(dpkg --print-architecture)
case "${1:-}" in
  "") ;;
  --arch) arch=${2:?"package.sh: --arch needs an architecture (arm64)"} ;;
  *) echo "usage: scripts/package.sh [--arch arm64]" >&2; exit 2 ;;
esac
cross=()
if [ "$arch" != "$(dpkg --print-architecture)" ]; then
  if [ "$arch" != arm64 ]; then
    echo "package.sh: packages for $arch cannot be built here; arm64 can" >&2
    exit 2
  fi
  # The arm64 libraries beside this machine's, the cross compiler, and qemu
  # (the build runs its icon tool, an arm64 program, through it). As a user
  # this only says how; the install below then says what is missing.
  orvane_add_architecture arm64 || true
  cross=("${ORVANE_ARM64_PACKAGES[@]}")
fi

DEBIAN_SRC="$ORVANE_ROOT/packaging/debian"
OUT="${PACKAGE_DIR:-$ORVANE_ROOT/build-deb}"

# What the package build needs: the compiler, dpkg-dev, and the
# Build-Depends of the control file (debhelper-compat comes with debhelper)
# but those for cross builds only (<cross>), which come with the cross
# packages below.
build_depends() {
  sed -n '/^Build-Depends:/,/^[A-Z]/p' "$DEBIAN_SRC/control" |
    sed -e 's/^Build-Depends://' -e '/^[A-Z]/d' -e 's/([^)]*)//g' |
    tr ',' '\n' | tr -d ' \t' | sed -e 's/^debhelper-compat$/debhelper/' -e '/<cross>/d' -e '/^$/d'
}
mapfile -t needed < <(build_depends)
orvane_install_packages g++ make dpkg-dev "${needed[@]}" "${cross[@]}"

version=$(dpkg-parsechangelog -l "$DEBIAN_SRC/changelog" -S Version)
deb="$OUT/orvane_${version}_${arch}.deb"

# dpkg-buildpackage wants debian/ at the top of the source tree and writes
# its results into the folder above. So the tree it works in is
# $OUT/orvane-VERSION: links to the project's files plus a copy of
# packaging/debian. Its CMake build folder (obj-*) is kept between runs.
tree="$OUT/orvane-$version"
mkdir -p "$tree"
find "$tree" -mindepth 1 -maxdepth 1 -type l -delete
for entry in "$ORVANE_ROOT"/*; do
  case "$(basename "$entry")" in
    build* | debian) continue ;;
  esac
  ln -s "$entry" "$tree/$(basename "$entry")"
done
rm -rf "$tree/debian"
cp -R "$DEBIAN_SRC" "$tree/debian"
rm -f "$deb"

log="$OUT/package.log"
host=()
if [ ${#cross[@]} -gt 0 ]; then
  log="$OUT/package-$arch.log"
  # debian/rules hands a cross build the CMake toolchain file for the arch.
  host=(--host-arch "$arch" --build-profiles=cross)
fi
echo "== Building $deb (log: $log)"
if ! (cd "$tree" &&
  DEB_BUILD_OPTIONS="parallel=$(nproc) nocheck" dpkg-buildpackage -b -us -uc -nc "${host[@]}") \
  >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "package.sh: the package build failed; the whole log is $log" >&2
  exit 1
fi
echo "Built $deb"
echo "Install it with:  sudo apt-get install $deb"
