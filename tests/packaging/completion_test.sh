#!/usr/bin/env bash
# The bash completion of orvane-convert: it offers exactly the options that
# --help lists; JPEG files (.jpg in any letter case) and folders for each
# SOURCE, also after the first; folders only after -o/--fits-path; nothing
# after options that take a number or free text.
#   completion_test.sh PROGRAM COMPLETION_FILE
set -uo pipefail
program=$1
completion=$2

source /usr/share/bash-completion/bash_completion
source "$completion"
export LC_ALL=C

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir -p night1 night2/sub
touch a.jpg B.JPG c.Jpg d.png e.jpeg notes.txt night2/f.jpg night2/g.tif

# Completes the last of the words "$@" as bash would on the command line
# "orvane-convert $*" (a word "=" stands for an = that bash splits off, with
# no blank around it) and prints the candidates, sorted, on one line.
complete_words() {
  COMP_WORDS=(orvane-convert "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=orvane-convert
  local previous=orvane-convert word
  for word in "$@"; do
    if [ "$word" = "=" ] || [ "$previous" = "=" ]; then
      COMP_LINE+=$word
    else
      COMP_LINE+=" $word"
    fi
    previous=$word
  done
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _orvane_convert orvane-convert "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '
}

failures=0
check() {  # check EXPECTED WORDS...
  local expected=$1 got
  shift
  got=$(complete_words "$@")
  if [ "$got" != "$expected" ]; then
    printf 'orvane-convert %s<TAB>\n  expected: [%s]\n  got:      [%s]\n' "$*" "$expected" "$got"
    failures=$((failures + 1))
  fi
}

# The options: those of --help, short and long.
help_options=$("$program" --help |
  awk '/^Options:/ { s = 1; next } /^[^ ]/ { s = 0 } s && /^  -/ { print $1 }' |
  tr ',' '\n' | sort | paste -sd ' ')
[ -n "$help_options" ] || { echo "no options found in $program --help"; exit 1; }
check "$help_options" -
check "--fits-path" --fi
check "-n" a.jpg -n
check "--update" night1 --up

# SOURCE: JPEG files and folders, as many as wanted.
check "B.JPG a.jpg c.Jpg night1 night2" ""
check "night2/f.jpg night2/sub" night2/
check "B.JPG a.jpg c.Jpg night1 night2" -o out -q ""
check "B.JPG a.jpg c.Jpg night1 night2" --fits-path = out -j 2 ""
check "B.JPG a.jpg c.Jpg night1 night2" night1 ""
check "night2/f.jpg night2/sub" --update --prefix x night1 -q night2/

# The FITS path: folders only, also in the --fits-path=PATH form.
check "night1 night2" -o ""
check "night1 night2" --fits-path n
check "night1 night2" --fits-path = ""
check "night2/sub" a.jpg --fits-path night2/

# Numbers and free text: nothing to offer.
check "" -p ""
check "" --prefix = ""
check "" -j ""
check "" --max-files ""
check "" --utc-offset ""
check "" --card ""
check "" --card = ""

# After the header options and their values: SOURCE again.
check "B.JPG a.jpg c.Jpg night1 night2" --camera-data --utc-offset +01:00 --card OBJECT=M31 ""
check "night2/f.jpg night2/sub" --card OBJECT=M31 a.jpg night2/
check "--camera-data --card" --ca

[ "$failures" -eq 0 ] || { echo "$failures completion cases failed"; exit 1; }
echo "all completion cases passed"
