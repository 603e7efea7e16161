#!/usr/bin/env bash
# Times a re-run of orvane-convert --update over a folder whose photos are all
# up to date: the check reads the FITS headers only, so its cost does not
# depend on the photos' size, and small photos keep the disk use down.
#
#   bench/update.sh
#
# Settings (environment):
#   BUILD_DIR       build folder (default: build-bench in the source tree; when
#                   missing it is configured as Release without GUI and tests)
#   BENCH_NO_BUILD  1: use the binaries in BUILD_DIR as they are, build nothing
#   BENCH_FILES     number of photos (default 400)
#   BENCH_WIDTH, BENCH_HEIGHT
#                   their size (default 640 x 480: about 1 GB of FITS files
#                   for 400 photos, in a scratch folder deleted afterwards)
#   BENCH_ROUNDS    timed re-runs (default 7)
#   BENCH_DATA      cache folder of the photos (default: bench/data)
#
# It converts the folder once (timed as well, for comparison), then times
# `orvane-convert --update -q FOLDER` BENCH_ROUNDS times and reports the
# first re-run and the median and best of all. This is a benchmark, not a
# test: nothing is enforced.
set -euo pipefail
export LC_ALL=C

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$PWD/$BUILD_DIR ;; esac
FILES=${BENCH_FILES:-400}
WIDTH=${BENCH_WIDTH:-640}
HEIGHT=${BENCH_HEIGHT:-480}
ROUNDS=${BENCH_ROUNDS:-7}
DATA=${BENCH_DATA:-$ROOT/bench/data}

die() { echo "update.sh: $*" >&2; exit 1; }

for n in "$FILES" "$ROUNDS" "$WIDTH" "$HEIGHT"; do
  [[ $n =~ ^[1-9][0-9]*$ ]] || die "BENCH_FILES, BENCH_ROUNDS, BENCH_WIDTH and BENCH_HEIGHT must be positive numbers"
done

# --- Build -------------------------------------------------------------------
source "$ROOT/bench/common.sh"
bench_build orvane-convert orvane-bench-photos
CONVERT=$BUILD_DIR/bin/orvane-convert
MAKE_PHOTOS=$BUILD_DIR/bench/orvane-bench-photos
[[ -x $CONVERT ]] || die "$CONVERT is missing; build it or unset BENCH_NO_BUILD"
[[ -x $MAKE_PHOTOS ]] || die "$MAKE_PHOTOS is missing; build it or unset BENCH_NO_BUILD"
[[ $("$CONVERT" --help) == *--update* ]] || die "$CONVERT has no --update option"

# --- Photos ----------------------------------------------------------------------
POOL=$DATA/pool-${WIDTH}x${HEIGHT}-s40-q92
mkdir -p "$POOL"
echo "Making the photos in $POOL (once) ..."
"$MAKE_PHOTOS" "$POOL" "$FILES" "$WIDTH" "$HEIGHT" 40 92 || die "could not make the photos"

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/orvane-bench-update.XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT
NIGHT=$SCRATCH/night
mkdir -p "$NIGHT"
for ((i = 1; i <= FILES; i++)); do
  file=$(printf 'photo_%04d.jpg' "$i")
  ln "$POOL/$file" "$NIGHT/$file" 2>/dev/null || cp "$POOL/$file" "$NIGHT/$file"
done
# The photos were taken before they are converted.
touch -d '1 hour ago' "$NIGHT"/*.jpg

# Runs "$@" once; sets WALL (seconds) and OUT (its standard output).
timed() {
  local start end
  start=$EPOCHREALTIME
  OUT=$("$@" 2>"$SCRATCH/stderr.txt") || { cat "$SCRATCH/stderr.txt" >&2; die "$* failed"; }
  end=$EPOCHREALTIME
  WALL=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
}

echo
echo "orvane-convert --update over $FILES up-to-date photos of $WIDTH x $HEIGHT"
echo "  binary:  $CONVERT ($(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo '?'))"
echo "  machine: $(nproc) processors"
timed "$CONVERT" -q --max-files 0 "$NIGHT"
echo "  first conversion (--max-files 0): $(printf '%.3f' "$WALL") s: $OUT"
echo "  FITS files: $(find "$NIGHT/FITS" -name '*.fit' | wc -l), $(du -sh "$NIGHT/FITS" | cut -f1)"
echo
echo "  timed: $CONVERT --update -q $NIGHT"
TIMES=()
for ((r = 1; r <= ROUNDS; r++)); do
  timed "$CONVERT" --update -q "$NIGHT"
  [[ $OUT == "Converted 0 of $FILES JPEG files ($FILES up to date), 0 FITS files written to "* ]] ||
    die "the re-run converted something: $OUT"
  TIMES+=("$WALL")
  printf '  run %d: %.3f s\n' "$r" "$WALL"
done
echo "  last summary: $OUT"
read -r BEST MEDIAN < <(printf '%s\n' "${TIMES[@]}" | sort -g | awk '{ v[NR] = $1 } END {
  m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%s %s\n", v[1], m }')
echo
printf '  first re-run %.3f s, median %.3f s, best %.3f s (%.2f ms a photo at the median)\n' \
  "${TIMES[0]}" "$MEDIAN" "$BEST" "$(awk -v m="$MEDIAN" -v n="$FILES" 'BEGIN { print 1000 * m / n }')"
