#!/usr/bin/env bash
# The OPTIONS section of orvane-convert's manual page describes exactly the
# options and positional arguments that the program's --help lists.
#   man_options_test.sh PROGRAM PAGE
set -euo pipefail
program=$1
page=$2
export LC_ALL=C

help_text=$("$program" --help)
# The first word of each entry of a --help section ("  -o,--fits-path TEXT
# ..." or "  SOURCE TEXT REQUIRED ..."), split at its commas.
help_entries() {
  printf '%s\n' "$help_text" |
    awk -v section="$1" '$0 == section ":" { s = 1; next } /^[^ ]/ { s = 0 }
                         s && /^  [^ ]/ { print $1 }' |
    tr ',' '\n' | sort -u
}
help_options=$(help_entries Options)
help_positionals=$(help_entries Positionals)

# The tag lines of the OPTIONS section (the line after each .TP), without
# font macros, font changes and quotes: "-o, --fits-path PATH", "SOURCE".
tags=$(awk '/^\.SH/ { s = ($2 == "OPTIONS"); next }
            s && previous == ".TP" { print } { previous = $0 }' "$page" |
  sed -e 's/^\.[A-Z]* //' -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/"//g')
man_options=$(printf '%s\n' "$tags" | grep '^-' | tr ',' ' ' | tr ' ' '\n' | grep '^-' | sort -u)
man_positionals=$(printf '%s\n' "$tags" | grep -v '^-' | awk '{ print $1 }' | sort -u)

status=0
compare() {  # compare WHAT HELP_LIST PAGE_LIST
  local missing extra
  missing=$(comm -23 <(printf '%s\n' "$2") <(printf '%s\n' "$3"))
  extra=$(comm -13 <(printf '%s\n' "$2") <(printf '%s\n' "$3"))
  if [ -n "$missing" ]; then
    echo "$1 in --help but not in the OPTIONS section of $page:" $missing
    status=1
  fi
  if [ -n "$extra" ]; then
    echo "$1 in the OPTIONS section of $page but not in --help:" $extra
    status=1
  fi
}
[ -n "$help_options" ] || { echo "no options found in $program --help"; exit 1; }
compare options "$help_options" "$man_options"
compare "positional arguments" "$help_positionals" "$man_positionals"
[ "$status" -eq 0 ] && echo "options of the page and of --help agree:" $help_options $help_positionals
exit "$status"
