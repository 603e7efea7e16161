#!/usr/bin/env bash
# orvane-convert --watch as a night uses it, each writer a real process:
#   - a photo copied in slowly (small chunks, pauses), one renamed into place
#     (rsync's ".name.XXXXXX", gphoto2's "tmpfileXXXXXX"), one rewritten,
#     a burst of 200 arrivals, the folder removed and made again;
#   - the system's limit of watches reached: the folder is polled;
#   - --poll, and a folder on a FUSE file system (ntfs-3g, as root; skipped
#     otherwise), polled by itself;
#   - SIGTERM while a photo's files are written: that photo is finished, the
#     summary printed, the program ends by the signal's status.
# Every photo is converted once per arrival (one line each), never cut, and
# every FITS file is byte for byte that of a normal run over the same photos
# (checked with diff), with fitsverify finding no error. Conditions are waited
# for with generous timeouts; no duration is asserted.
#   watch.sh ORVANE_CONVERT SAMPLES_FOLDER FAULT_INJECTION_LIBRARY
set -euo pipefail
export LC_ALL=C
convert=$1
samples=$2
faults=$3
# A program built with AddressSanitizer refuses to start with a library
# loaded ahead of the sanitizer's runtime unless told not to check the
# order; other programs ignore the variable.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0

fail() {
  echo "FAIL: $*" >&2
  for log in "$scratch"/*.out "$scratch"/*.err; do
    [ -e "$log" ] || continue
    echo "--- $log" >&2
    tail -n 40 "$log" >&2
  done
  exit 1
}
for tool in python3 diff; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

scratch=$(mktemp -d /tmp/orvane-watch-XXXXXX)
chmod 755 "$scratch"
watchers=()
mounts=()
cleanup() {
  local p m
  for p in "${watchers[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || umount -l "$m" || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

# The photos: the samples, and what every arrival's last content was, by
# name, for the reference run.
moon=$samples/moon_grey.jpg
star1=$samples/Starfield_0001.JPG
star2=$samples/starfield_0002.jpg
odd=$samples/odd_size_331x97.jpg
for photo in "$moon" "$star1" "$star2" "$odd"; do
  [ -f "$photo" ] || fail "no sample photo $photo"
done

# Starts a watch: start_watch NAME ARGS...; its pid in $watch, its output
# in $scratch/NAME.out and .err.
start_watch() {
  local name=$1
  shift
  "$convert" --watch "$@" >"$scratch/$name.out" 2>"$scratch/$name.err" &
  watch=$!
  watchers+=("$watch")
}

# Waits until the shell condition holds; fails after a generous time.
wait_for() {
  local what=$1 condition=$2 i
  for ((i = 0; i < 1200; ++i)); do
    if eval "$condition"; then return 0; fi
    kill -0 "$watch" 2>/dev/null || fail "the watch ended while waiting for $what"
    sleep 0.1
  done
  fail "still waiting for $what after 120 s"
}

# The lines of a log that say NAME was converted.
converted_lines() { grep -c " $2 converted\$" "$1" || true; }

# Waits for NAME (a path as the log names it) to be converted COUNT times
# in all in the log LOG.
wait_converted() {
  local log=$1 name=$2 count=${3:-1}
  wait_for "$name converted $count times" "[ \"\$(converted_lines '$log' '$name')\" -ge $count ]"
}

# Writes the photo SOURCE to TARGET in chunks of CHUNK bytes with a pause of
# PAUSE seconds after each (a slow card reader, a copy over Wi-Fi).
slow_copy() {
  python3 - "$1" "$2" "$3" "$4" <<'EOF'
import sys, time
source, target, chunk, pause = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
data = open(source, "rb").read()
with open(target, "wb") as out:
    for start in range(0, len(data), chunk):
        out.write(data[start:start + chunk])
        out.flush()
        time.sleep(pause)
EOF
}

# Ends a watch by SIGTERM and checks how it ended: status 143, the summary.
end_watch() {
  local name=$1 status=0
  kill -TERM "$watch"
  wait "$watch" || status=$?
  [ "$status" -eq 143 ] || fail "$name: ended by SIGTERM with exit status $status, not 143"
  grep -q "the run was interrupted (SIGTERM)\$" "$scratch/$name.out" ||
    fail "$name: no summary line after SIGTERM"
}

# Compares the FITS tree FITS with that of a normal run over the photos of
# REFERENCE (options after the two), file for file and byte for byte.
same_as_normal_run() {
  local fits=$1 reference=$2
  shift 2
  rm -rf "$scratch/reference-fits"
  "$convert" --quiet --max-files 0 "$@" -o "$scratch/reference-fits" "$reference" >/dev/null ||
    fail "the normal run over $reference failed"
  diff -r -q "$scratch/reference-fits" "$fits" >"$scratch/differences" ||
    fail "the files below $fits differ from a normal run's: $(head -n 20 "$scratch/differences")"
  if command -v fitsverify >/dev/null; then
    for file in $(cd "$fits" && find . -name '*.fit' | sort | head -n 8); do
      fitsverify -q -e "$fits/$file" >/dev/null || fail "fitsverify finds errors in $fits/$file"
    done
  fi
}

# --- One night in a folder the system tells of -------------------------------
night=$scratch/night
reference=$scratch/night-reference
mkdir -p "$night" "$reference"
cp "$moon" "$night/first.jpg"
cp "$moon" "$reference/first.jpg"
cd "$scratch"
start_watch night night -o fits-night
log=$scratch/night.out
wait_converted "$log" night/first.jpg
grep -q "watching night for new photos (notified by the system)" "$scratch/night.err" ||
  fail "the watch does not say that the system tells it of changes"

# A slow copy: converted once, when whole.
slow_copy "$star1" "$night/slow.jpg" 4096 0.1
cp "$star1" "$reference/slow.jpg"
wait_converted "$log" night/slow.jpg

# Renamed into place: rsync's hidden temporary name, gphoto2's tmpfile name.
# Neither temporary name is ever taken for a photo.
slow_copy "$star2" "$night/.renamed.jpg.Xy12Ab" 8192 0.05
mv "$night/.renamed.jpg.Xy12Ab" "$night/renamed.jpg"
cp "$star2" "$reference/renamed.jpg"
slow_copy "$odd" "$night/tmpfileQw3Er5" 4096 0.05
mv "$night/tmpfileQw3Er5" "$night/capt0001.jpg"
cp "$odd" "$reference/capt0001.jpg"
wait_converted "$log" night/renamed.jpg
wait_converted "$log" night/capt0001.jpg

# Rewritten in place, slowly: converted again, from its new content only.
slow_copy "$star2" "$night/first.jpg" 8192 0.1
cp "$star2" "$reference/first.jpg"
wait_converted "$log" night/first.jpg 2

# A burst of 200 arrivals, half copied straight in, half renamed in.
python3 - "$moon" "$night" "$reference" <<'EOF'
import os, sys
data = open(sys.argv[1], "rb").read()
for i in range(200):
    name = "burst%03d.jpg" % i
    target = os.path.join(sys.argv[2], name if i % 2 == 0 else "." + name + ".part")
    with open(target, "wb") as out:
        out.write(data)
    if i % 2 == 1:
        os.rename(target, os.path.join(sys.argv[2], name))
    with open(os.path.join(sys.argv[3], name), "wb") as out:
        out.write(data)
EOF
wait_for "200 arrivals converted" \
  "[ \"\$(grep -c ' night/burst[0-9]*\\.jpg converted\$' '$log')\" -ge 200 ]"

# The folder removed and made again (a card unmounted and mounted): what
# lands in the new folder is converted.
rm -rf "$night"
mkdir "$night"
cp "$moon" "$night/after.jpg"
cp "$moon" "$reference/after.jpg"
wait_converted "$log" night/after.jpg
grep -q "night: The folder is gone" "$scratch/night.err" &&
  grep -q "night: looking at every photo again: the folder is back" "$scratch/night.err" ||
  fail "the watch does not say that the folder went and came back"

end_watch night
# Each arrival once: every photo once, the one rewritten twice.
counts=$(sed -n 's|^.* night/\([^ ]*\) converted$|\1|p' "$log" | sort | uniq -c |
  awk '{ print $2, $1 }')
wanted=$(cd "$reference" && ls | sort | awk '{ print $1, ($1 == "first.jpg" ? 2 : 1) }')
[ "$counts" = "$wanted" ] || fail "the photos are not converted once per arrival:
$(diff <(echo "$wanted") <(echo "$counts") || true)"
if grep -Eq "(tmpfile|\.renamed|\.part)" "$log"; then
  fail "a temporary name is taken for a photo: $(grep -E '(tmpfile|\.renamed|\.part)' "$log")"
fi
grep -q "^Converted 206 of 206 JPEG files" "$log" ||
  fail "the summary does not count 206 photos: $(tail -n 1 "$log")"
same_as_normal_run "$scratch/fits-night" "$reference"

# --- The limit of watches reached; --poll; --channels -------------------------
# The system refuses a watch (inotify's limit): the folder is polled, and
# every photo is converted all the same. With --channels L, only L files.
mkdir -p "$scratch/limit" "$scratch/limit-reference"
watch_env=(env "LD_PRELOAD=$faults" "ORVANE_FAULT_FAIL=watch:/limit:ENOSPC")
"${watch_env[@]}" "$convert" --watch --channels L limit -o fits-limit \
  >"$scratch/limit.out" 2>"$scratch/limit.err" &
watch=$!
watchers+=("$watch")
wait_for "the limit's watch to start" "grep -q 'watching limit for new photos (looking every 2 s, as the system.s limit' '$scratch/limit.err'"
slow_copy "$star1" "$scratch/limit/one.jpg" 4096 0.1
cp "$star1" "$scratch/limit-reference/one.jpg"
cp "$odd" "$scratch/limit/.two.jpg.tmp"
mv "$scratch/limit/.two.jpg.tmp" "$scratch/limit/two.jpg"
cp "$odd" "$scratch/limit-reference/two.jpg"
wait_converted "$scratch/limit.out" limit/one.jpg
wait_converted "$scratch/limit.out" limit/two.jpg
end_watch limit
same_as_normal_run "$scratch/fits-limit" "$scratch/limit-reference" --channels L
[ ! -e "$scratch/fits-limit/R" ] || fail "--channels L made the folder R"

# --poll: the same with the folder listed every half second.
mkdir -p "$scratch/polled" "$scratch/polled-reference"
start_watch polled --poll 0.5 polled -o fits-polled
wait_for "the polled watch to start" "grep -q 'watching polled for new photos (looking every 0.5 s)' '$scratch/polled.err'"
slow_copy "$star2" "$scratch/polled/one.jpg" 4096 0.2
cp "$star2" "$scratch/polled-reference/one.jpg"
wait_converted "$scratch/polled.out" polled/one.jpg
end_watch polled
[ "$(converted_lines "$scratch/polled.out" polled/one.jpg)" -eq 1 ] ||
  fail "polled/one.jpg is converted more than once"
same_as_normal_run "$scratch/fits-polled" "$scratch/polled-reference"

# --- SIGTERM while a photo's files are written ---------------------------------
# The signal comes when the first file (R) of the second photo is half
# written: that photo is finished, all four files, and the watch ends.
mkdir -p "$scratch/term" "$scratch/term-reference"
cp "$moon" "$scratch/term/before.jpg"
cp "$moon" "$scratch/term-reference/before.jpg"
env "LD_PRELOAD=$faults" "ORVANE_FAULT_SIGNAL=half:/R/R_F_during.fit:15" \
  "$convert" --watch term -o fits-term >"$scratch/term.out" 2>"$scratch/term.err" &
watch=$!
watchers+=("$watch")
wait_converted "$scratch/term.out" term/before.jpg
cp "$star1" "$scratch/term/.during.jpg.tmp"
mv "$scratch/term/.during.jpg.tmp" "$scratch/term/during.jpg"
cp "$star1" "$scratch/term-reference/during.jpg"
status=0
for ((i = 0; i < 1200; ++i)); do
  kill -0 "$watch" 2>/dev/null || break
  sleep 0.1
done
wait "$watch" || status=$?
[ "$status" -eq 143 ] || fail "term: exit status $status after SIGTERM, not 143"
grep -q "^Converted 2 of 2 JPEG files (0 up to date), 8 FITS files written to .*; the run was interrupted (SIGTERM)\$" \
  "$scratch/term.out" || fail "term: the photo under way is not finished: $(cat "$scratch/term.out")"
same_as_normal_run "$scratch/fits-term" "$scratch/term-reference"

# --- A FUSE file system (ntfs-3g), polled by itself -----------------------------
if [ "$(id -u)" -ne 0 ]; then
  echo "the FUSE case is skipped: mounting needs root"
elif ! command -v mkntfs >/dev/null || ! command -v ntfs-3g >/dev/null; then
  echo "the FUSE case is skipped: ntfs-3g is not installed"
else
  truncate -s 16M "$scratch/ntfs.img"
  mkntfs -q -F -f "$scratch/ntfs.img" >/dev/null 2>&1 || fail "mkntfs failed"
  mkdir "$scratch/ntfs"
  ntfs-3g "$scratch/ntfs.img" "$scratch/ntfs" || fail "ntfs-3g cannot mount the image"
  mounts+=("$scratch/ntfs")
  mkdir -p "$scratch/ntfs/card" "$scratch/card-reference"
  start_watch card ntfs/card -o fits-card
  wait_for "the card's watch to start" \
    "grep -q 'watching ntfs/card for new photos (looking every 2 s, as the folder is on a fuse' '$scratch/card.err'"
  slow_copy "$star1" "$scratch/ntfs/card/one.jpg" 4096 0.1
  cp "$star1" "$scratch/card-reference/one.jpg"
  cp "$odd" "$scratch/ntfs/card/.two.jpg.tmp"
  mv "$scratch/ntfs/card/.two.jpg.tmp" "$scratch/ntfs/card/two.jpg"
  cp "$odd" "$scratch/card-reference/two.jpg"
  wait_converted "$scratch/card.out" ntfs/card/one.jpg
  wait_converted "$scratch/card.out" ntfs/card/two.jpg
  end_watch card
  same_as_normal_run "$scratch/fits-card" "$scratch/card-reference"
fi
echo "every watch converted each arrival once, as a normal run does"
