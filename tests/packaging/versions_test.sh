#!/usr/bin/env bash
# The package version (the top entry of the Debian changelog), the version
# in the heading of each manual page and the one that orvane-convert
# --version prints (and orvane --version, when built) are all the project's
# version.
#   versions_test.sh VERSION PROGRAM DIALOG-PROGRAM-OR-EMPTY CHANGELOG PAGE...
set -euo pipefail
version=$1
program=$2
dialog=$3
changelog=$4
shift 4
status=0
expect() {  # expect WHERE FOUND
  if [ "$2" != "$version" ]; then
    echo "$1 gives version \"$2\", the project's is $version"
    status=1
  fi
}
expect "$changelog" "$(sed -n '1s/^orvane (\([^)]*\)).*/\1/p' "$changelog")"
for page in "$@"; do
  expect "$page" "$(sed -n 's/^\.TH .*"Orvane \([^"]*\)".*/\1/p' "$page")"
done
expect "$program --version" "$("$program" --version | sed -n 's/^orvane-convert //p')"
if [ -n "$dialog" ]; then
  # No display: --version answers before the dialog's toolkit starts.
  expect "$dialog --version" "$(env -u DISPLAY -u WAYLAND_DISPLAY "$dialog" --version | sed -n 's/^orvane //p')"
fi
[ "$status" -eq 0 ] && echo "all give version $version"
exit "$status"
