#!/usr/bin/env bash
# Times orvane-convert against the JPEG decode floor (djpeg) on the same
# photographs, in one run, alternating the tools round by round.
#
#   bench/run.sh
#
# Settings (environment):
#   BUILD_DIR       build folder (default: build-bench in the source tree; when
#                   missing it is configured as Release without GUI and tests)
#   BENCH_NO_BUILD  1: use the binaries in BUILD_DIR as they are, build nothing
#   BENCH_FILES     number of photographs (default 8)
#   BENCH_ROUNDS    rounds of all tools (default 3)
#   BENCH_WIDTH, BENCH_HEIGHT, BENCH_STARS, BENCH_QUALITY
#                   the generated photographs (default 6000 x 4000, 3000 stars,
#                   quality 92, 4:2:0); made once and cached in BENCH_DATA
#   BENCH_SETS      which generated sets to time, in turn (default "sky noisy"):
#                   sky    a clear sky, little noise (about 3.7 MB a photo)
#                   noisy  a high-sensitivity sky frame: strong noise in every
#                          channel (about 7 MB a photo)
#   BENCH_DATA      cache folder (default: bench/data in the source tree)
#   BENCH_PHOTOS    a folder of your own *.jpg files to time instead (at most 128)
#   BENCH_JOBS      --jobs values to time (default "1 2"; used only when
#                   orvane-convert --help lists --jobs)
#   BENCH_COMPARE   another orvane-convert (an earlier build, say) to time in
#                   the same rounds, with the same --jobs values: its rows
#                   are labelled "other", and the last lines give this
#                   build's median time and peak memory against it
#
# Targets: --jobs 1 at most 1.6 times djpeg, --jobs 2 at most 1.0 times
# djpeg, peak memory with --jobs 1 at most 5 bytes a pixel + 40 MiB.
#
# Wall times come from the shell's clock around each command, peak memory
# from /usr/bin/time -v (maximum resident set size). This is a benchmark,
# not a test: the targets are reported, never enforced.
set -euo pipefail
export LC_ALL=C

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$PWD/$BUILD_DIR ;; esac
FILES_WANTED=${BENCH_FILES:-8}
ROUNDS=${BENCH_ROUNDS:-3}
WIDTH=${BENCH_WIDTH:-6000}
HEIGHT=${BENCH_HEIGHT:-4000}
STARS=${BENCH_STARS:-3000}
QUALITY=${BENCH_QUALITY:-92}
DATA=${BENCH_DATA:-$ROOT/bench/data}
JOBS_LIST=${BENCH_JOBS:-1 2}
SETS=${BENCH_SETS:-sky noisy}

die() { echo "run.sh: $*" >&2; exit 1; }

for n in "$FILES_WANTED" "$ROUNDS"; do
  [[ $n =~ ^[1-9][0-9]*$ ]] || die "BENCH_FILES and BENCH_ROUNDS must be positive numbers"
done
((FILES_WANTED <= 128)) || die "orvane-convert converts at most 128 files per run; BENCH_FILES is $FILES_WANTED"
command -v djpeg >/dev/null || die "djpeg is missing (Debian package libjpeg-turbo-progs)"
command -v rdjpgcom >/dev/null || die "rdjpgcom is missing (Debian package libjpeg-turbo-progs)"
[[ -x /usr/bin/time ]] || die "/usr/bin/time is missing (Debian package time)"

# --- Build -------------------------------------------------------------------
source "$ROOT/bench/common.sh"
bench_build orvane-convert orvane-bench-photos
CONVERT=$BUILD_DIR/bin/orvane-convert
MAKE_PHOTOS=$BUILD_DIR/bench/orvane-bench-photos
[[ -x $CONVERT ]] || die "$CONVERT is missing; build it or unset BENCH_NO_BUILD"
BUILD_TYPE=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt" 2>/dev/null || true)
[[ $BUILD_TYPE == Release ]] || echo "run.sh: warning: $BUILD_DIR is a '${BUILD_TYPE:-unknown}' build, not Release" >&2

# --- Photographs ---------------------------------------------------------------
# Makes (once) and links the photographs of set $1 into SET; sets SET, FILES,
# COUNT, TOTAL_PIXELS, MAX_PIXELS, BYTES and SET_LABEL.
prepare_set() {
  local name=$1 noise=2.5 colour=0 suffix="" i missing
  if [[ -n ${BENCH_PHOTOS:-} ]]; then
    SET=$(cd "$BENCH_PHOTOS" && pwd) || die "BENCH_PHOTOS: no folder $BENCH_PHOTOS"
    SET_LABEL="your photos"
  else
    case $name in
      sky) SET_LABEL="sky (clear sky, little noise)" ;;
      noisy) noise=5; colour=3; suffix="-n5-c3"; SET_LABEL="noisy (high-sensitivity sky frame)" ;;
      *) die "unknown photo set '$name' in BENCH_SETS (sky, noisy)" ;;
    esac
    [[ -x $MAKE_PHOTOS ]] || die "$MAKE_PHOTOS is missing; build it or unset BENCH_NO_BUILD"
    local pool=$DATA/pool-${WIDTH}x${HEIGHT}-s${STARS}-q${QUALITY}$suffix
    mkdir -p "$pool"
    missing=0
    for ((i = 1; i <= FILES_WANTED; i++)); do
      [[ -s $pool/$(printf 'photo_%04d.jpg' "$i") ]] || missing=$((missing + 1))
    done
    if ((missing > 0)); then
      echo "Making $missing photograph(s) of $WIDTH x $HEIGHT in $pool (once) ..."
    fi
    "$MAKE_PHOTOS" "$pool" "$FILES_WANTED" "$WIDTH" "$HEIGHT" "$STARS" "$QUALITY" "$noise" "$colour" ||
      die "could not make the photographs"
    # The converted folder holds exactly the files timed: hard links into the pool.
    SET=$DATA/set-${WIDTH}x${HEIGHT}-s${STARS}-q${QUALITY}$suffix-n${FILES_WANTED}
    rm -rf "$SET"
    mkdir -p "$SET"
    for ((i = 1; i <= FILES_WANTED; i++)); do
      local file
      file=$(printf 'photo_%04d.jpg' "$i")
      ln "$pool/$file" "$SET/$file" 2>/dev/null || cp "$pool/$file" "$SET/$file"
    done
  fi
  mapfile -t FILES < <(find "$SET" -maxdepth 1 -type f -iname '*.jpg' | sort)
  COUNT=${#FILES[@]}
  ((COUNT > 0)) || die "no *.jpg files in $SET"
  ((COUNT <= 128)) || die "$SET holds $COUNT JPEG files; orvane-convert converts at most 128"

  # Pixels of every file and of the largest one.
  read -r TOTAL_PIXELS MAX_PIXELS < <(
    for f in "${FILES[@]}"; do rdjpgcom -verbose "$f" | sed -n 's/^JPEG image is \([0-9]*\)w \* \([0-9]*\)h.*/\1 \2/p'; done |
      awk '{ p = $1 * $2; t += p; if (p > m) m = p } END { printf "%d %d\n", t, m }')
  ((MAX_PIXELS > 0)) || die "could not read the photographs' sizes"
  BYTES=$(cat "${FILES[@]}" | wc -c)  # also brings every file into the page cache
}

# --- Tools ---------------------------------------------------------------------
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/orvane-bench.XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT

LABELS=("djpeg")
if [[ $("$CONVERT" --help 2>/dev/null) == *--jobs* ]]; then
  HAS_JOBS=1
  for j in $JOBS_LIST; do LABELS+=("convert --jobs $j"); done
else
  HAS_JOBS=0
  LABELS+=("convert")
fi
if [[ -n ${BENCH_COMPARE:-} ]]; then
  [[ -x $BENCH_COMPARE ]] || die "BENCH_COMPARE: $BENCH_COMPARE is no program"
  if ((HAS_JOBS)); then
    for j in $JOBS_LIST; do LABELS+=("other --jobs $j"); done
  else
    LABELS+=("other")
  fi
fi
TOOLS=${#LABELS[@]}

# Runs tool number $1 once; sets WALL (seconds) and RSS (KiB).
run_tool() {
  local label=${LABELS[$1]} start end status=0
  local args=()
  local out=$SCRATCH/FITS
  rm -rf "$out"
  if [[ $label == djpeg ]]; then
    args=(sh -c 'for f do djpeg -outfile /dev/null "$f" || exit 1; done' sh "${FILES[@]}")
  else
    local program=$CONVERT
    [[ $label == other* ]] && program=$BENCH_COMPARE
    args=("$program" -q -o "$out")
    [[ $label == *" --jobs "* ]] && args+=(--jobs "${label##* --jobs }")
    args+=("$SET")
  fi
  start=$EPOCHREALTIME
  /usr/bin/time -v -o "$SCRATCH/time.txt" "${args[@]}" >"$SCRATCH/stdout.txt" 2>"$SCRATCH/stderr.txt" || status=$?
  end=$EPOCHREALTIME
  rm -rf "$out"
  if ((status != 0)); then
    cat "$SCRATCH/stdout.txt" "$SCRATCH/stderr.txt" >&2
    die "$label failed (exit status $status)"
  fi
  if [[ $label != djpeg ]] && ! grep -q "^Converted $COUNT of $COUNT " "$SCRATCH/stdout.txt"; then
    cat "$SCRATCH/stdout.txt" "$SCRATCH/stderr.txt" >&2
    die "$label did not convert all $COUNT files"
  fi
  WALL=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
  RSS=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$SCRATCH/time.txt")
}

# best and median of a list of times
stats() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{ v[NR] = $1 } END {
  m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%s %s\n", v[1], m }'; }
verdict() { awk -v v="$1" -v l="$2" 'BEGIN { print (v <= l) ? "met" : "NOT MET" }'; }
index_of() { local i; for ((i = 0; i < TOOLS; i++)); do [[ ${LABELS[$i]} == "$1" ]] && { echo "$i"; return; }; done; echo -1; }

TARGET_JOBS1=1.6
TARGET_JOBS2=1.0
SUMMARY=()  # one line per set and target

# Times every tool over the photographs of set $1 and reports the targets.
bench_set() {
  prepare_set "$1"
  local r k t line best med
  echo
  echo "orvane-convert vs djpeg -outfile /dev/null: $SET_LABEL"
  echo "  photos:  $COUNT in $SET ($(awk -v p="$TOTAL_PIXELS" -v b="$BYTES" 'BEGIN { printf "%.1f megapixels, %.1f MB of JPEG", p / 1e6, b / 1e6 }'))"
  echo "  binary:  $CONVERT (${BUILD_TYPE:-unknown} build, $(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo '?'))"
  echo "  machine: $(nproc) processors; $ROUNDS rounds, tools alternating"
  ((HAS_JOBS)) || echo "  note:    orvane-convert --help lists no --jobs option: converted once per round"
  echo

  # Untimed warm-up: the programs and their libraries into the page cache.
  djpeg -outfile /dev/null "${FILES[0]}"
  "$CONVERT" --version >/dev/null

  local -A WALLS=() PEAK=() RATIO=()
  for ((r = 1; r <= ROUNDS; r++)); do
    line="  round $r:"
    for ((k = 0; k < TOOLS; k++)); do
      t=$(((k + r - 1) % TOOLS))  # each round starts with the next tool
      run_tool "$t"
      WALLS[$t]+="$WALL "
      ((RSS > ${PEAK[$t]:-0})) && PEAK[$t]=$RSS
      line+=$(printf '  %s %.2f s' "${LABELS[$t]}" "$WALL")
    done
    echo "$line"
  done
  echo

  local DJ_BEST DJ_MED
  read -r DJ_BEST DJ_MED < <(stats "${WALLS[0]}")
  printf '  %-18s %8s %8s %9s %8s %15s %9s\n' tool "best s" "median s" "ms/image" "MP/s" "x djpeg (best)" "peak MiB"
  for ((t = 0; t < TOOLS; t++)); do
    read -r best med < <(stats "${WALLS[$t]}")
    RATIO[$t]=$(awk -v m="$med" -v d="$DJ_MED" 'BEGIN { printf "%.2f", m / d }')
    awk -v l="${LABELS[$t]}" -v b="$best" -v m="$med" -v n="$COUNT" -v p="$TOTAL_PIXELS" \
      -v db="$DJ_BEST" -v dm="$DJ_MED" -v k="${PEAK[$t]}" 'BEGIN {
      printf "  %-18s %8.3f %8.3f %9.1f %8.1f %7.2f (%5.2f) %9.1f\n",
        l, b, m, 1000 * m / n, p / 1e6 / m, m / dm, b / db, k / 1024 }'
  done
  echo "  (ms/image, MP/s and x djpeg from the medians; x djpeg (best) compares the best times)"
  echo

  # --- Targets -------------------------------------------------------------------
  local J1 J2 limit peak text
  echo "Targets ($1)"
  if ((HAS_JOBS)); then J1=$(index_of "convert --jobs 1"); J2=$(index_of "convert --jobs 2"); else J1=1; J2=-1; fi
  if ((J1 >= 0)); then
    text=$(printf '  %-44s %5.2fx  %s' "--jobs 1 at most ${TARGET_JOBS1}x djpeg:" "${RATIO[$J1]}" "$(verdict "${RATIO[$J1]}" "$TARGET_JOBS1")")
  else
    text=$(printf '  %-44s %s' "--jobs 1 at most ${TARGET_JOBS1}x djpeg:" "not measured (BENCH_JOBS has no 1)")
  fi
  echo "$text"; SUMMARY+=("$(printf '%-6s' "$1")$text")
  if ((J2 >= 0)); then
    text=$(printf '  %-44s %5.2fx  %s' "--jobs 2 at most ${TARGET_JOBS2}x djpeg:" "${RATIO[$J2]}" "$(verdict "${RATIO[$J2]}" "$TARGET_JOBS2")")
  elif ((HAS_JOBS)); then
    text=$(printf '  %-44s %s' "--jobs 2 at most ${TARGET_JOBS2}x djpeg:" "not measured (BENCH_JOBS has no 2)")
  else
    text=$(printf '  %-44s %s' "--jobs 2 at most ${TARGET_JOBS2}x djpeg:" "NOT MET (orvane-convert has no --jobs option)")
  fi
  echo "$text"; SUMMARY+=("$(printf '%-6s' "$1")$text")
  if ((J1 >= 0)); then
    limit=$(awk -v p="$MAX_PIXELS" 'BEGIN { printf "%.1f", (5 * p + 40 * 1048576) / 1048576 }')
    peak=$(awk -v k="${PEAK[$J1]}" 'BEGIN { printf "%.1f", k / 1024 }')
    text=$(printf '  %-44s %s MiB  %s' "peak memory with --jobs 1 at most $limit MiB:" "$peak" "$(verdict "$peak" "$limit")")
    echo "$text"; SUMMARY+=("$(printf '%-6s' "$1")$text")
    printf '    (5 bytes a pixel of the largest photo, %s megapixels, + 40 MiB)\n' \
      "$(awk -v p="$MAX_PIXELS" 'BEGIN { printf "%.1f", p / 1e6 }')"
  fi
  echo "  (ratios are of median wall times measured in this run)"
  if [[ -n ${BENCH_COMPARE:-} ]]; then
    local other this_med other_med
    echo "This build against $BENCH_COMPARE ($1)"
    for ((t = 1; t < TOOLS; t++)); do
      [[ ${LABELS[$t]} == convert* ]] || continue
      other=$(index_of "other${LABELS[$t]#convert}")
      ((other >= 0)) || continue
      read -r best this_med < <(stats "${WALLS[$t]}")
      read -r best other_med < <(stats "${WALLS[$other]}")
      awk -v l="${LABELS[$t]}" -v a="$this_med" -v b="$other_med" -v p="${PEAK[$t]}" -v q="${PEAK[$other]}" 'BEGIN {
        printf "  %-18s median %.3f s against %.3f s: %+.1f %%; peak %.1f MiB against %.1f MiB\n",
          l, a, b, 100 * (a / b - 1), p / 1024, q / 1024 }'
    done
  fi
}

[[ -n ${BENCH_PHOTOS:-} ]] && SETS=mine
for set in $SETS; do
  bench_set "$set"
done
if (( ${#SUMMARY[@]} > 3 )); then
  echo
  echo "All targets, every set of this run"
  printf '%s\n' "${SUMMARY[@]}"
fi
