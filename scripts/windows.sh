#!/usr/bin/env bash
# Builds Orvane for 64-bit Windows on Debian: installs the cross tools (as
# root; otherwise prints the apt-get line), cross-builds the libraries from
# Debian's source packages into a cache outside the clone (once; again only
# when a library's inputs change), then configures and builds the programs
# with MinGW-w64 in build-win64/ (or BUILD_DIR).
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
for entry in "${ORVANE_WIN_LIBRARIES[@]}"; do
  read -r name pkg <<<"$entry"
  if [ "${#wanted[@]}" -gt 0 ] && [[ " ${wanted[*]} " != *" $name "* ]]; then
    continue
  fi
  orvane_win_library "$name" "$pkg"
done
[ "$only_libraries" -eq 1 ] && exit 0
