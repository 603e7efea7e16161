#!/usr/bin/env bash
# Times the dialog program's conversion against orvane-convert with its
# defaults on the same photographs, in one run with the two taking turns,
# for each number of photographs in BENCH_SIZES.
#
#   bench/dialog.sh
#
# The dialog runs in an X server of its own (Xvfb, with the openbox window
# manager) and is driven from the keyboard (xdotool) as a person would: the
# full path of the first photograph goes into the image field, the output
# folder into the FITS path, "F_" into the prefix, then OK. Each program is
# timed from its start (the OK key for the dialog) to its last FITS file in
# place: the latest change time (ctime) of the output files, which the
# rename that puts a finished file in place sets. What the program does
# after that (the dialog's closing box, either program's exit) is not
# counted; the time to the program's end is shown beside it. Both write the
# same FITS files to the same place, removed before every run.
#
# Settings (environment):
#   BUILD_DIR       build folder (default: build-bench-dialog in the source
#                   tree; when missing it is configured as Release without tests)
#   BENCH_NO_BUILD  1: use the binaries in BUILD_DIR as they are, build nothing
#   BENCH_SIZES     numbers of photographs, one set each (default "4 16")
#   BENCH_ROUNDS    rounds of both programs per set (default 5)
#   BENCH_WIDTH, BENCH_HEIGHT, BENCH_STARS, BENCH_QUALITY
#                   the generated photographs (default 6000 x 4000, 3000 stars,
#                   quality 92); made once and cached in BENCH_DATA
#   BENCH_DATA      cache folder (default: bench/data in the source tree)
#
# Needs the Debian packages xvfb, openbox and xdotool. This is a benchmark,
# not a test: the target (the dialog at most 1.15 times orvane-convert) is
# reported, never enforced.
set -euo pipefail
export LC_ALL=C

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench-dialog}
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$PWD/$BUILD_DIR ;; esac
SIZES=${BENCH_SIZES:-4 16}
ROUNDS=${BENCH_ROUNDS:-5}
WIDTH=${BENCH_WIDTH:-6000}
HEIGHT=${BENCH_HEIGHT:-4000}
STARS=${BENCH_STARS:-3000}
QUALITY=${BENCH_QUALITY:-92}
DATA=${BENCH_DATA:-$ROOT/bench/data}
TARGET=1.15

die() { echo "dialog.sh: $*" >&2; exit 1; }

MOST=0
for n in $SIZES "$ROUNDS"; do
  [[ $n =~ ^[1-9][0-9]*$ ]] || die "BENCH_SIZES and BENCH_ROUNDS must be positive numbers"
done
for n in $SIZES; do
  ((n <= 128)) || die "the dialog converts at most 128 files; BENCH_SIZES holds $n"
  ((n > MOST)) && MOST=$n
done
for tool in Xvfb:xvfb openbox:openbox xdotool:xdotool xprop:x11-utils; do
  command -v "${tool%%:*}" >/dev/null || die "${tool%%:*} is missing (Debian package ${tool#*:})"
done

# --- Build -------------------------------------------------------------------
mkdir -p "$DATA"
if [[ ${BENCH_NO_BUILD:-0} != 1 ]]; then
  log=$DATA/build-dialog.log
  if [[ ! -f $BUILD_DIR/CMakeCache.txt ]]; then
    echo "Configuring $BUILD_DIR (Release) ..."
    cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF \
      >"$log" 2>&1 || { tail -n 30 "$log" >&2; die "configuring failed (log: $log)"; }
  fi
  echo "Building orvane, orvane-convert and orvane-bench-photos in $BUILD_DIR ..."
  cmake --build "$BUILD_DIR" --target orvane orvane-convert orvane-bench-photos -j 2 >"$log" 2>&1 ||
    { tail -n 30 "$log" >&2; die "building failed (log: $log)"; }
fi
DIALOG=$BUILD_DIR/bin/orvane
CONVERT=$BUILD_DIR/bin/orvane-convert
MAKE_PHOTOS=$BUILD_DIR/bench/orvane-bench-photos
for program in "$DIALOG" "$CONVERT" "$MAKE_PHOTOS"; do
  [[ -x $program ]] || die "$program is missing; build it or unset BENCH_NO_BUILD"
done
BUILD_TYPE=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt" 2>/dev/null || true)
[[ $BUILD_TYPE == Release ]] || echo "dialog.sh: warning: $BUILD_DIR is a '${BUILD_TYPE:-unknown}' build, not Release" >&2

# --- Photographs ---------------------------------------------------------------
POOL=$DATA/pool-${WIDTH}x${HEIGHT}-s${STARS}-q${QUALITY}
mkdir -p "$POOL"
"$MAKE_PHOTOS" "$POOL" "$MOST" "$WIDTH" "$HEIGHT" "$STARS" "$QUALITY" ||
  die "could not make the photographs"
# Makes the set of the first $1 photographs; sets SET.
make_set() {
  local i name
  SET=$DATA/dialog-set-${WIDTH}x${HEIGHT}-s${STARS}-q${QUALITY}-n$1
  rm -rf "$SET"
  mkdir -p "$SET"
  for ((i = 1; i <= $1; i++)); do
    name=$(printf 'photo_%04d.jpg' "$i")
    ln "$POOL/$name" "$SET/$name" 2>/dev/null || cp "$POOL/$name" "$SET/$name"
  done
  cat "$SET"/*.jpg >/dev/null  # into the page cache
}

# --- The X server ----------------------------------------------------------------
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/orvane-bench-dialog.XXXXXX")
X_PIDS=()
# Stops the X server and window manager of start_x.
stop_x() {
  local pid
  for pid in "${X_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${X_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  X_PIDS=()
}
cleanup() {
  stop_x
  rm -rf "$SCRATCH"
}
trap cleanup EXIT
mkdir -p "$SCRATCH/home" "$SCRATCH/runtime"
chmod 700 "$SCRATCH/runtime"
# A fresh X server with openbox for each run of the dialog: keys of one run
# (the box that closes it) cannot reach the next program's windows, which
# get the same window numbers.
start_x() {
  rm -f "$SCRATCH/display"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$SCRATCH/display" 2>"$SCRATCH/xvfb.log" &
  X_PIDS+=("$!")
  for _ in $(seq 100); do [[ -s $SCRATCH/display ]] && break; sleep 0.1; done
  [[ -s $SCRATCH/display ]] || die "Xvfb did not start: $(cat "$SCRATCH/xvfb.log")"
  export DISPLAY=:$(head -n 1 "$SCRATCH/display")
  openbox >"$SCRATCH/openbox.log" 2>&1 &
  X_PIDS+=("$!")
  for _ in $(seq 100); do
    [[ $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null || true) == *'window id'* ]] && break
    sleep 0.1
  done
}
export HOME=$SCRATCH/home XDG_CONFIG_HOME=$SCRATCH/home/.config XDG_RUNTIME_DIR=$SCRATCH/runtime
export QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=

OUT=$SCRATCH/FITS

# Seconds from $1 (EPOCHREALTIME) to the last FITS file put in place.
last_in_place() {
  local last
  last=$(find "$OUT" -name '*.fit' -printf '%C@\n' | sort -g | tail -n 1)
  awk -v a="$1" -v b="$last" 'BEGIN { printf "%.4f", b - a }'
}

# Waits up to 10 s for window $1 to be the active one with the keyboard
# focus, and to stay so for half a second (keys sent before are lost).
wait_focus() {
  local steady=0
  for _ in $(seq 100); do
    if [[ $(xdotool getactivewindow 2>/dev/null) == "$1" &&
          $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]; then
      steady=$((steady + 1))
      ((steady >= 5)) && return 0
    else
      steady=0
    fi
    sleep 0.1
  done
  return 1
}

# Runs one program once over $SET of $1 photographs; sets WALL (to the last
# file in place) and END (to the program's end), in seconds.
run_convert() {
  local start end status=0
  rm -rf "$OUT"
  sync
  start=$EPOCHREALTIME
  "$CONVERT" -q -o "$OUT" "$SET" >"$SCRATCH/stdout.txt" 2>"$SCRATCH/stderr.txt" || status=$?
  end=$EPOCHREALTIME
  ((status == 0)) || { cat "$SCRATCH/stderr.txt" >&2; die "orvane-convert failed (status $status)"; }
  grep -q "^Converted $1 of $1 " "$SCRATCH/stdout.txt" ||
    die "orvane-convert did not convert all $1 files"
  WALL=$(last_in_place "$start")
  END=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
}

run_dialog() {
  local pid start end status=0 id="" files
  rm -rf "$OUT"
  start_x
  sync
  "$DIALOG" >"$SCRATCH/stdout.txt" 2>"$SCRATCH/stderr.txt" &
  pid=$!
  for _ in $(seq 300); do
    id=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Orvane V 1.0$' 2>/dev/null | head -n 1 || true)
    [[ -n $id ]] && break
    sleep 0.1
  done
  [[ -n $id ]] || die "the dialog did not appear"
  # The window manager may not give a new window the focus while another
  # program had the last key: ask for it, as a click on the window would.
  xdotool windowactivate "$id" 2>/dev/null || true
  wait_focus "$id" || die "the dialog did not get the keyboard focus"
  # A click into the image field: keys typed before the program has taken
  # the focus the window manager gave it are lost, a click is not.
  xdotool mousemove --window "$id" 150 60 click 1
  sleep 0.2
  # Tab order: OK, Cancel, image field, FITS path, Browse..., prefix.
  xdotool type --delay 2 "$SET/photo_0001.jpg"
  xdotool key Tab
  xdotool type --delay 2 "$OUT"
  xdotool key Tab Tab
  xdotool type --delay 2 "F_"
  xdotool key shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab
  sleep 0.3
  start=$EPOCHREALTIME
  xdotool key Return
  # Once every file is in place, the run is over: a closing box, if the
  # program shows one, is dismissed with Return (its default button, OK).
  # Looked at twice a second only: the looking takes processor time from the
  # run, and the time measured comes from the files, not from this loop.
  while kill -0 "$pid" 2>/dev/null; do
    [[ -d $OUT ]] || { awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { exit !(b - a < 30) }' ||
      die "the dialog started no run within 30 s of OK"; }
    files=$( (find "$OUT" -name '*.fit' 2>/dev/null || true) | wc -l)
    if ((files == 4 * $1)); then
      sleep 0.2
      kill -0 "$pid" 2>/dev/null || break
      id=$(xdotool getactivewindow 2>/dev/null || true)
      [[ -n $id ]] && { xdotool key --window "$id" Return 2>/dev/null || true; }
    else
      sleep 0.5
    fi
  done
  wait "$pid" || status=$?
  end=$EPOCHREALTIME
  stop_x
  ((status == 0)) || { cat "$SCRATCH/stderr.txt" >&2; die "the dialog failed (status $status)"; }
  files=$(find "$OUT" -name '*.fit' 2>/dev/null | wc -l)
  ((files == 4 * $1)) || die "the dialog wrote $files FITS files, not $((4 * $1))"
  WALL=$(last_in_place "$start")
  END=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
}

# best and median of a list of times
stats() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{ v[NR] = $1 } END {
  m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%s %s\n", v[1], m }'; }

echo
echo "The dialog (orvane) against orvane-convert with its defaults"
echo "  photos:  sets of $SIZES photos of $WIDTH x $HEIGHT from $POOL"
echo "  binary:  $BUILD_DIR/bin (${BUILD_TYPE:-unknown} build, $(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo '?'))"
echo "  machine: $(nproc) processors; $ROUNDS rounds per set, the programs taking turns"
echo "  times:   from the start (OK) to the last FITS file in place; [to the program's end]"

LABELS=("orvane-convert" "orvane (dialog)")
SUMMARY=()
for n in $SIZES; do
  make_set "$n"
  echo
  echo "$n photos"
  declare -A WALLS=() ENDS=()
  for ((r = 1; r <= ROUNDS; r++)); do
    line="  round $r:"
    for ((k = 0; k < 2; k++)); do
      t=$(((k + r - 1) % 2))  # each round starts with the other program
      if ((t == 0)); then run_convert "$n"; else run_dialog "$n"; fi
      WALLS[$t]+="$WALL "
      ENDS[$t]+="$END "
      line+=$(printf '  %s %.3f s [%.3f]' "${LABELS[$t]}" "$WALL" "$END")
    done
    echo "$line"
  done
  rm -rf "$OUT"
  read -r CLI_BEST CLI_MED < <(stats "${WALLS[0]}")
  read -r DLG_BEST DLG_MED < <(stats "${WALLS[1]}")
  read -r _ CLI_END < <(stats "${ENDS[0]}")
  read -r _ DLG_END < <(stats "${ENDS[1]}")
  printf '  %-16s %8s %8s %10s %14s\n' program "best s" "median s" "ms/photo" "median end s"
  printf '  %-16s %8.3f %8.3f %10.1f %14.3f\n' "${LABELS[0]}" "$CLI_BEST" "$CLI_MED" \
    "$(awk -v m="$CLI_MED" -v n="$n" 'BEGIN { print 1000 * m / n }')" "$CLI_END"
  printf '  %-16s %8.3f %8.3f %10.1f %14.3f\n' "${LABELS[1]}" "$DLG_BEST" "$DLG_MED" \
    "$(awk -v m="$DLG_MED" -v n="$n" 'BEGIN { print 1000 * m / n }')" "$DLG_END"
  RATIO=$(awk -v d="$DLG_MED" -v c="$CLI_MED" 'BEGIN { printf "%.2f", d / c }')
  BEST_RATIO=$(awk -v d="$DLG_BEST" -v c="$CLI_BEST" 'BEGIN { printf "%.2f", d / c }')
  SUMMARY+=("$(printf '  %-44s %5sx  %-7s (best times: %sx)' \
    "$n photos: the dialog at most $TARGET x orvane-convert:" "$RATIO" \
    "$(awk -v v="$RATIO" -v l="$TARGET" 'BEGIN { print (v <= l) ? "met" : "NOT MET" }')" \
    "$BEST_RATIO")")
  unset WALLS ENDS
done
echo
echo "Target (medians, to the last file in place)"
printf '%s\n' "${SUMMARY[@]}"
echo "  (on a shared machine, other work in some rounds moves the medians; see the rounds)"
