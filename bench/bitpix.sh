#!/usr/bin/env bash
# Times orvane-convert writing 16-bit and 8-bit FITS files (--bitpix) side by
# side, rounds alternating:
#   long   BENCH_FILES photos (default 32) of 24 megapixels with --jobs 2,
#          each run timed to the end of a `sync` after it, so that the time
#          is that of the data reaching the disk (about 6 GB of 16-bit FITS
#          files, 3 GB of 8-bit ones);
#   short  BENCH_SHORT_FILES photos (default 4), timed without sync: the
#          files stay in the page cache, and the disk plays no part.
#
#   bench/bitpix.sh
#
# Settings (environment):
#   BUILD_DIR          build folder (default: build-bench; when missing it is
#                      configured as Release without GUI and tests)
#   BENCH_NO_BUILD     1: use the binaries in BUILD_DIR as they are
#   BENCH_FILES        photos of the long runs (default 32)
#   BENCH_SHORT_FILES  photos of the short runs (default 4)
#   BENCH_ROUNDS       rounds of the long runs (default 3)
#   BENCH_SHORT_ROUNDS rounds of the short runs (default 7)
#   BENCH_DATA         cache folder of the photos (default: bench/data)
#   BENCH_OUT          where the FITS files are written (default: a scratch
#                      folder in TMPDIR, on the disk to be measured)
#
# Target: the long 8-bit run at most 0.6 times the 16-bit run; the short
# 8-bit run no slower than the 16-bit run. Medians of this run's rounds;
# reported, never enforced.
set -euo pipefail
export LC_ALL=C

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$PWD/$BUILD_DIR ;; esac
FILES=${BENCH_FILES:-32}
SHORT_FILES=${BENCH_SHORT_FILES:-4}
ROUNDS=${BENCH_ROUNDS:-3}
SHORT_ROUNDS=${BENCH_SHORT_ROUNDS:-7}
DATA=${BENCH_DATA:-$ROOT/bench/data}

die() { echo "bitpix.sh: $*" >&2; exit 1; }
for n in "$FILES" "$SHORT_FILES" "$ROUNDS" "$SHORT_ROUNDS"; do
  [[ $n =~ ^[1-9][0-9]*$ ]] || die "the counts must be positive numbers"
done
((FILES <= 128 && SHORT_FILES <= FILES)) || die "at most 128 photos, and no more short than long ones"

# --- Build -------------------------------------------------------------------
source "$ROOT/bench/common.sh"
bench_build orvane-convert orvane-bench-photos
CONVERT=$BUILD_DIR/bin/orvane-convert
MAKE_PHOTOS=$BUILD_DIR/bench/orvane-bench-photos
[[ -x $CONVERT && -x $MAKE_PHOTOS ]] || die "the programs are missing in $BUILD_DIR"
[[ $("$CONVERT" --help) == *--bitpix* ]] || die "$CONVERT has no --bitpix option"

# --- Photos ----------------------------------------------------------------------
POOL=$DATA/pool-6000x4000-s3000-q92
mkdir -p "$POOL"
echo "Making $FILES photos of 6000 x 4000 in $POOL (once) ..."
"$MAKE_PHOTOS" "$POOL" "$FILES" 6000 4000 3000 92 || die "could not make the photos"
SCRATCH=$(mktemp -d "${BENCH_OUT:-${TMPDIR:-/tmp}}/orvane-bench-bitpix.XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT
LONG=$SCRATCH/long
SHORT=$SCRATCH/short
mkdir -p "$LONG" "$SHORT"
for ((i = 1; i <= FILES; i++)); do
  file=$(printf 'photo_%04d.jpg' "$i")
  ln "$POOL/$file" "$LONG/$file" 2>/dev/null || cp "$POOL/$file" "$LONG/$file"
  ((i <= SHORT_FILES)) && { ln "$POOL/$file" "$SHORT/$file" 2>/dev/null || cp "$POOL/$file" "$SHORT/$file"; }
done
cat "$LONG"/*.jpg >/dev/null  # the photos into the page cache

# Converts folder $1 with --bitpix $2 into OUT, with a sync after it when $3
# is 1; sets WALL to the seconds from the start to the end of the sync.
OUT=$SCRATCH/FITS
timed() {
  local folder=$1 bitpix=$2 flush=$3 start end
  rm -rf "$OUT"
  sync
  start=$EPOCHREALTIME
  "$CONVERT" -q -j 2 --max-files 0 --bitpix "$bitpix" -o "$OUT" "$folder" >"$SCRATCH/out.txt" \
    2>"$SCRATCH/err.txt" || { cat "$SCRATCH/err.txt" >&2; die "the run failed"; }
  ((flush)) && sync
  end=$EPOCHREALTIME
  WALL=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
  BYTES=$(du -sb "$OUT" | cut -f1)
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
  printf "%.3f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Times both formats over folder $1, $2 rounds, sync when $3 is 1; prints
# the rounds and sets RATIO (8-bit median / 16-bit median).
compare() {
  local folder=$1 rounds=$2 flush=$3 r bits
  local -a w16=() w8=()
  local b16=0 b8=0
  for ((r = 1; r <= rounds; r++)); do
    local line="  round $r:"
    for bits in $( ((r % 2)) && echo "16 8" || echo "8 16"); do
      timed "$folder" "$bits" "$flush"
      if ((bits == 16)); then w16+=("$WALL"); b16=$BYTES; else w8+=("$WALL"); b8=$BYTES; fi
      line+=$(printf '  %2d-bit %7.3f s' "$bits" "$WALL")
    done
    echo "$line"
  done
  local m16 m8
  m16=$(median "${w16[@]}")
  m8=$(median "${w8[@]}")
  RATIO=$(awk -v a="$m8" -v b="$m16" 'BEGIN { printf "%.2f", a / b }')
  printf '  median: 16-bit %.3f s (%.2f GB written), 8-bit %.3f s (%.2f GB): 8-bit / 16-bit = %s\n' \
    "$m16" "$(awk -v b="$b16" 'BEGIN { print b / 1e9 }')" "$m8" "$(awk -v b="$b8" 'BEGIN { print b / 1e9 }')" "$RATIO"
}

echo
echo "orvane-convert --bitpix 16 against --bitpix 8, --jobs 2"
echo "  binary:  $CONVERT ($(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo '?'))"
echo "  output:  $SCRATCH ($(df -h --output=source,fstype "$SCRATCH" | tail -n 1 | tr -s ' '))"
echo "  machine: $(nproc) processors, $(awk '/MemTotal/ { printf "%.0f GB", $2 / 1048576 }' /proc/meminfo)"
echo
echo "Long: $FILES photos, each run timed to the end of sync"
compare "$LONG" "$ROUNDS" 1
LONG_RATIO=$RATIO
echo
echo "Short: $SHORT_FILES photos, page cache (no sync)"
compare "$SHORT" "$SHORT_ROUNDS" 0
SHORT_RATIO=$RATIO
echo
echo "Targets"
awk -v r="$LONG_RATIO" 'BEGIN { printf "  long 8-bit run at most 0.6 x the 16-bit run:  %s  %s\n", r, (r <= 0.6) ? "met" : "NOT MET" }'
awk -v r="$SHORT_RATIO" 'BEGIN { printf "  short 8-bit run no slower than 16-bit:       %s  %s\n", r, (r <= 1.0) ? "met" : "NOT MET" }'
