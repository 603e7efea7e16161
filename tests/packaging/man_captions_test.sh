#!/usr/bin/env bash
# Every caption that the manual page of the dialog program quotes (between
# \(lq and \(rq) is a text of the dialog's resources, so the page keeps up
# with the dialog. A caption's mnemonic ("&Options...", Alt+O) is not quoted.
#   man_captions_test.sh PAGE RESOURCES_SOURCE
set -euo pipefail
page=$1
resources=$2

captions=$(grep -o '\\(lq[^\\]*\(\\ [^\\]*\)*\\(rq' "$page" |
  sed -e 's/^\\(lq//' -e 's/\\(rq$//' -e 's/\\ / /g')
[ -n "$captions" ] || { echo "$page quotes no caption"; exit 1; }
texts=$(sed 's/&//g' "$resources")
status=0
while IFS= read -r caption; do
  if ! grep -qF "\"$caption\"" <<<"$texts"; then
    echo "$page quotes \"$caption\", which is no text of $resources"
    status=1
  fi
done <<<"$captions"
[ "$status" -eq 0 ] && echo "every caption quoted in $page is the dialog's own"
exit "$status"
