#!/usr/bin/env bash
# A manual page renders without a warning from man or groff (the check that
# lintian makes), its NAME line is a whatis entry for the page's own name, and
# it has the sections a user looks for.
#   man_page_test.sh PAGE
set -euo pipefail
page=$1
name=$(basename "$page" .1)
status=0

warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
  man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || status=1
if [ -n "$warnings" ] || [ "$status" -ne 0 ]; then
  echo "$page: man reports:"
  printf '%s\n' "$warnings"
  status=1
fi

whatis=$(awk '/^\.SH/ { s = ($2 == "NAME"); next } s { print; exit }' "$page")
case "$whatis" in
  "${name//-/\\-} \\- "?*) ;;
  *) echo "$page: the NAME line is not \"$name \\- what it does\": $whatis"; status=1 ;;
esac

for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" OUTPUT "FILE FORMAT" \
    EXAMPLES "SEE ALSO"; do
  if ! grep -qx "\.SH \"\?$section\"\?" "$page"; then
    echo "$page: no section $section"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "$page: renders cleanly and has every section"
exit "$status"
