#!/usr/bin/env bash
# Two builds of orvane-convert, one for this machine and one for another
# processor (arm64, run under qemu), write the same FITS files byte for byte:
# for the bundled samples and for a corpus of every kind of photo, with 16-
# and 8-bit data, with camera data and the observer's cards. Their exit
# statuses, summaries and messages must agree too.
#   same_bytes.sh [--emulator EMULATOR] HOST_CONVERT OTHER_CONVERT CORPUS_MAKER SAMPLES_FOLDER
# CORPUS_MAKER is orvane-make-corpus (of either build). With --emulator,
# every program named *.exe (a Windows build) runs through EMULATOR
# (scripts/windows/wine-run.sh); its text is compared as Linux would print
# it: lines ended by "\r\n" and paths on Wine's drive Z: (the root of this
# machine's file system, "Z:/tmp/...") are the same text as "\n" and "/tmp/...".
set -euo pipefail
emulator=()
if [ "${1:-}" = --emulator ]; then
  emulator=("$(realpath "$2")")
  shift 2
fi
# Absolute, as each build runs in a folder of its own.
declare -A program=([host]=$(realpath "$1") [other]=$(realpath "$2"))
corpus_maker=$(realpath "$3")
samples=$(realpath "$4")

# run PROGRAM ARGUMENT...: PROGRAM, through the emulator if it is a Windows one.
run() {
  if [ "${#emulator[@]}" -gt 0 ] && [[ "$1" == *.exe ]]; then
    "${emulator[@]}" "$@"
  else
    "$@"
  fi
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvane-same-bytes.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/host" "$scratch/other"
run "$corpus_maker" "$scratch/corpus"
corpus=$scratch/corpus

status=0
compared=0
fail() { echo "same_bytes.sh: $*" >&2; status=1; }

# check NAME SOURCE OPTION...: runs both builds on SOURCE with the options,
# each in its own folder, the FITS tree going to NAME there, and compares.
check() {
  local name=$1 source=$2 side what file files=0
  shift 2
  for side in host other; do
    local code=0
    (cd "$scratch/$side" && run "${program[$side]}" -q "$@" -o "$name" "$source" \
      >"$name.out" 2>"$name.err") || code=$?
    echo "$code" >"$scratch/$side/$name.status"
    # The summary names the output folder, which is the side's own.
    sed -i -e 's|\r$||' -e 's|Z:/|/|g' -e "s|$scratch/$side/||g" \
      "$scratch/$side/$name.out" "$scratch/$side/$name.err"
  done
  for what in status out err; do
    cmp -s "$scratch/host/$name.$what" "$scratch/other/$name.$what" ||
      fail "$name: the two builds' $what differ:
$(diff "$scratch/host/$name.$what" "$scratch/other/$name.$what" | head -n 20)"
  done
  diff -q <(cd "$scratch/host" && find "$name" | LC_ALL=C sort) \
          <(cd "$scratch/other" && find "$name" | LC_ALL=C sort) >/dev/null ||
    fail "$name: the two builds wrote different sets of files"
  while IFS= read -r -d '' file; do
    files=$((files + 1))
    cmp "$scratch/host/$file" "$scratch/other/$file" >/dev/null 2>&1 ||
      fail "$file: $(cmp "$scratch/host/$file" "$scratch/other/$file" 2>&1 | head -n 1)"
  done < <(cd "$scratch/host" && find "$name" -type f -print0)
  [ "$files" -gt 0 ] || fail "$name: no FITS file was written"
  compared=$((compared + files))
  echo "$name: $files FITS files, exit status $(<"$scratch/host/$name.status")"
}

cards=(--card "OBSERVER=A. Observer" --card "TELESCOP=Newton 200/1000"
       --card "COMMENT=converted on two processors")
check samples "$samples"
check samples-bitpix8 "$samples" --bitpix 8
check samples-camera "$samples" --camera-data "${cards[@]}"
check corpus "$corpus"
check corpus-bitpix8 "$corpus" --bitpix 8
check corpus-camera "$corpus" --camera-data --utc-offset +01:00 "${cards[@]}"
check corpus-camera-bitpix8 "$corpus" --camera-data --bitpix 8 --prefix "" --jobs 1

if [ "$status" -eq 0 ]; then
  echo "Both builds wrote the same $compared FITS files, byte for byte, with the same exit statuses and messages"
fi
exit "$status"
