#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS.
#
#   fuzz/run.sh [SECONDS]        (default 60 per target)
#
# Settings (environment):
#   BUILD_DIR      build folder (default: build-fuzz in the source tree; when
#                  missing it is configured with clang-14, ASan and UBSan)
#   FUZZ_NO_BUILD  1: use the targets in BUILD_DIR as they are
#   FUZZ_TARGETS   targets to run, in order (default "decode names tree")
#   FUZZ_WORK      corpora, crash inputs and logs (default BUILD_DIR/fuzz-work);
#                  the corpora grow from run to run, the seeds are made anew
#
# The targets run one after another. A finding stops its target; its input
# is kept as FUZZ_WORK/artifacts/TARGET-crash-... (or -leak-, -timeout-, -oom-)
# and the script ends with status 1 after the others have run.
set -euo pipefail
export LC_ALL=C

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SECONDS_EACH=${1:-60}
BUILD_DIR=${BUILD_DIR:-$ROOT/build-fuzz}
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$PWD/$BUILD_DIR ;; esac
WORK=${FUZZ_WORK:-$BUILD_DIR/fuzz-work}
case $WORK in /*) ;; *) WORK=$PWD/$WORK ;; esac
TARGETS=${FUZZ_TARGETS:-decode names tree}

die() { echo "run.sh: $*" >&2; exit 2; }
[[ $SECONDS_EACH =~ ^[1-9][0-9]*$ ]] || die "SECONDS must be a positive number, not '$SECONDS_EACH'"

if [[ ${FUZZ_NO_BUILD:-0} != 1 ]]; then
  command -v clang++-14 >/dev/null || die "clang++-14 is missing (Debian packages clang-14 libclang-rt-14-dev)"
  mkdir -p "$BUILD_DIR"
  log=$BUILD_DIR/fuzz-build.log
  if [[ ! -f $BUILD_DIR/CMakeCache.txt ]]; then
    echo "Configuring $BUILD_DIR (clang-14, ASan + UBSan, libFuzzer) ..."
    CC=clang-14 CXX=clang++-14 cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DORVANE_BUILD_FUZZ=ON -DORVANE_SANITIZE=ON -DORVANE_BUILD_GUI=OFF \
      -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF >"$log" 2>&1 ||
      { tail -n 30 "$log" >&2; die "configuring failed (log: $log)"; }
  fi
  echo "Building the fuzz targets in $BUILD_DIR ..."
  build_targets=(orvane-fuzz-seeds)
  for t in $TARGETS; do build_targets+=("orvane-fuzz-$t"); done
  cmake --build "$BUILD_DIR" --target "${build_targets[@]}" -j 2 >"$log" 2>&1 ||
    { tail -n 30 "$log" >&2; die "building failed (log: $log)"; }
fi

BIN=$BUILD_DIR/bin
[[ -x $BIN/orvane-fuzz-seeds ]] || die "$BIN/orvane-fuzz-seeds is missing; was $BUILD_DIR configured with clang and -DORVANE_BUILD_FUZZ=ON?"
rm -rf "$WORK/seeds"
mkdir -p "$WORK/seeds" "$WORK/artifacts"
"$BIN/orvane-fuzz-seeds" "$WORK/seeds" || die "could not make the seed corpora"

declare -A MAX_LEN=([decode]=16384 [names]=4096 [tree]=4096)
status=0
summary=()
for t in $TARGETS; do
  exe=$BIN/orvane-fuzz-$t
  [[ -x $exe ]] || die "$exe is missing"
  corpus=$WORK/corpus/$t
  mkdir -p "$corpus"
  log=$WORK/$t.log
  echo "Fuzzing $t for $SECONDS_EACH s (log: $log) ..."
  rc=0
  "$exe" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
    -max_len="${MAX_LEN[$t]:-4096}" -print_final_stats=1 \
    -artifact_prefix="$WORK/artifacts/$t-" "$corpus" "$WORK/seeds/$t" >"$log" 2>&1 || rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  units=$(find "$corpus" -type f | wc -l)
  if ((rc == 0)); then
    summary+=("$(printf '  %-7s %12s executions, corpus %5d inputs, no finding' "$t" "${runs:-?}" "$units")")
  else
    status=1
    artifact=$(grep -o "Test unit written to .*" "$log" | tail -n 1 | sed 's/Test unit written to //')
    summary+=("$(printf '  %-7s %12s executions: FINDING (exit %d), input %s' "$t" "${runs:-?}" "$rc" "${artifact:-?}")")
    grep -E "^==[0-9]+==ERROR|SUMMARY:|check failed|runtime error" "$log" | head -n 5 >&2 || true
  fi
done

echo
echo "Fuzzing summary ($SECONDS_EACH s per target):"
printf '%s\n' "${summary[@]}"
exit $status
