#!/usr/bin/env bash
# orvane-convert --watch over a night:
#   latency  BENCH_ARRIVALS photos (default 200) of 24 megapixels land one
#            every BENCH_INTERVAL seconds (default 2), each written under a
#            hidden name and renamed into the folder, as gphoto2 and rsync
#            do; the latency of one is the time from its rename to its last
#            FITS file (L) appearing. Median, 95th percentile and the
#            longest are reported.
#   memory   BENCH_MEMORY_ARRIVALS small photos (default 5000, 640 x 480)
#            land as fast as they are converted; the watch's resident memory
#            (VmRSS) is read every 500 arrivals: it should stay flat.
#   idle     then nothing lands for BENCH_IDLE_SECONDS (default 60): the CPU
#            time the watch used meanwhile, notified by the system, and the
#            same with --poll 2.
#
#   bench/watch.sh
#
# Settings (environment):
#   BUILD_DIR              build folder (default: build-bench; when missing it
#                          is configured as Release without GUI and tests)
#   BENCH_NO_BUILD         1: use the binaries in BUILD_DIR as they are
#   BENCH_ARRIVALS         photos of the latency part (0: left out)
#   BENCH_INTERVAL         seconds between two of them
#   BENCH_MEMORY_ARRIVALS  photos of the memory part (0: left out)
#   BENCH_IDLE_SECONDS     seconds of each idle measurement (0: left out)
#   BENCH_DATA             cache folder of the photos (default: bench/data)
#   BENCH_OUT              where the photos land and the FITS files are
#                          written (default: a scratch folder in TMPDIR)
#
# Numbers are reported, never enforced.
set -euo pipefail
export LC_ALL=C

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$PWD/$BUILD_DIR ;; esac
ARRIVALS=${BENCH_ARRIVALS:-200}
INTERVAL=${BENCH_INTERVAL:-2}
MEMORY_ARRIVALS=${BENCH_MEMORY_ARRIVALS:-5000}
IDLE=${BENCH_IDLE_SECONDS:-60}
DATA=${BENCH_DATA:-$ROOT/bench/data}

die() { echo "watch.sh: $*" >&2; exit 1; }
command -v python3 >/dev/null || die "python3 is needed"

source "$ROOT/bench/common.sh"
bench_build orvane-convert orvane-bench-photos
CONVERT=$BUILD_DIR/bin/orvane-convert
MAKE_PHOTOS=$BUILD_DIR/bench/orvane-bench-photos

# Eight distinct photos of each size; the arrivals take them in turn.
big=$DATA/watch-24mp
small=$DATA/watch-small
if ((ARRIVALS > 0)); then
  echo "Making the 24-megapixel photos in $big ..."
  "$MAKE_PHOTOS" "$big" 8 6000 4000 >/dev/null
fi
if ((MEMORY_ARRIVALS > 0)); then
  "$MAKE_PHOTOS" "$small" 8 640 480 >/dev/null
fi

OUT=${BENCH_OUT:-}
if [[ -z $OUT ]]; then
  OUT=$(mktemp -d "${TMPDIR:-/tmp}/orvane-bench-watch-XXXXXX")
  trap 'rm -rf "$OUT"' EXIT
fi
watcher=
stop_watch() {
  [[ -n $watcher ]] || return 0
  kill -TERM "$watcher" 2>/dev/null || true
  wait "$watcher" 2>/dev/null || true
  watcher=
}
trap 'stop_watch; [[ -n ${BENCH_OUT:-} ]] || rm -rf "$OUT"' EXIT

# Starts a watch over $OUT/NAME (made empty) with the options given.
start_watch() {
  local name=$1
  shift
  rm -rf "${OUT:?}/$name" "$OUT/$name-fits"
  mkdir -p "$OUT/$name"
  "$CONVERT" --watch -q "$@" -o "$OUT/$name-fits" "$OUT/$name" \
    >"$OUT/$name.log" 2>"$OUT/$name.err" &
  watcher=$!
  for ((i = 0; i < 600; ++i)); do
    grep -q "watching" "$OUT/$name.err" 2>/dev/null && return 0
    sleep 0.1
  done
  die "the watch over $OUT/$name did not start"
}

# The arrivals: python3 lands COUNT photos from FOLDER into TARGET, one
# every INTERVAL seconds (0: each once the one before is converted), and
# reports latencies and the watcher's memory.
land() {
  python3 - "$@" <<'EOF'
import os, shutil, statistics, sys, time
source, target, fits, count, interval, pid = sys.argv[1:7]
count, interval, pid = int(count), float(interval), int(pid)
photos = sorted(p for p in os.listdir(source) if p.endswith(".jpg"))
def rss():
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1
latencies, pending, memory = [], {}, []
start = time.monotonic()
i = 0
while i < count or pending:
    now = time.monotonic()
    if i < count and (now >= start + i * interval if interval > 0 else not pending):
        name = "arrival_%05d.jpg" % i
        hidden = os.path.join(target, "." + name + ".part")
        shutil.copyfile(os.path.join(source, photos[i % len(photos)]), hidden)
        os.rename(hidden, os.path.join(target, name))
        pending[os.path.join(fits, "L", "L_F_" + name[:-4] + ".fit")] = time.monotonic()
        i += 1
        if i % 500 == 0:
            memory.append((i, rss()))
    for path, landed in list(pending.items()):
        if os.path.exists(path):
            latencies.append(time.monotonic() - landed)
            del pending[path]
    if time.monotonic() - start > count * max(interval, 0.05) + 600:
        sys.exit("timed out with %d photos not converted" % len(pending))
    time.sleep(0.002)
latencies.sort()
def pct(p):
    return latencies[min(len(latencies) - 1, int(round(p / 100.0 * (len(latencies) - 1))))]
print("  %d arrivals: latency median %.3f s, 95th percentile %.3f s, longest %.3f s"
      % (len(latencies), statistics.median(latencies), pct(95), latencies[-1]))
if memory:
    print("  VmRSS after arrivals: " + ", ".join("%d: %.1f MB" % (n, kb / 1024.0) for n, kb in memory))
EOF
}

# CPU time (user + system, in clock ticks) of the watcher so far.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$watcher/stat"; }

idle() {
  local before after ticks
  ticks=$(getconf CLK_TCK)
  before=$(cpu_ticks)
  sleep "$IDLE"
  after=$(cpu_ticks)
  awk -v t=$((after - before)) -v hz="$ticks" -v s="$IDLE" \
    'BEGIN { printf "  idle %d s: %.2f s of CPU time (%.3f %%)\n", s, t / hz, 100 * t / hz / s }'
}

if ((ARRIVALS > 0)); then
  echo "Latency: $ARRIVALS photos of 24 megapixels, one every $INTERVAL s"
  start_watch latency
  land "$big" "$OUT/latency" "$OUT/latency-fits" "$ARRIVALS" "$INTERVAL" "$watcher"
  stop_watch
fi
if ((MEMORY_ARRIVALS > 0)); then
  echo "Memory: $MEMORY_ARRIVALS photos of 640 x 480, each once the one before is converted"
  start_watch memory
  echo "  VmRSS at the start: $(awk '/VmRSS/ { printf "%.1f MB", $2 / 1024 }' "/proc/$watcher/status")"
  land "$small" "$OUT/memory" "$OUT/memory-fits" "$MEMORY_ARRIVALS" 0 "$watcher"
  if ((IDLE > 0)); then
    echo "Idle, notified by the system:"
    idle
  fi
  stop_watch
fi
if ((IDLE > 0)); then
  echo "Idle, --poll 2 over a folder of $MEMORY_ARRIVALS photos:"
  mkdir -p "$OUT/polled"
  start_watch polled --poll 2
  if ((MEMORY_ARRIVALS > 0)); then
    # The folder the memory part filled: each look lists them all.
    stop_watch
    rm -rf "$OUT/polled"
    mv "$OUT/memory" "$OUT/polled"
    "$CONVERT" --watch -q --poll 2 -o "$OUT/memory-fits" "$OUT/polled" \
      >"$OUT/polled.log" 2>"$OUT/polled.err" &
    watcher=$!
    for ((i = 0; i < 6000; ++i)); do
      grep -q "watching" "$OUT/polled.err" && break
      sleep 0.1
    done
  fi
  idle
  stop_watch
fi
