#!/usr/bin/env bash
# Runs the X-server desktop test again and again, to show that it holds on a
# quiet and on a loaded machine: RUNS runs in a row (default 10), the first
# LOADED of them (default 5) with both cores kept busy by stress-ng. One line
# a run goes to standard output; each run's log to LOG_DIR (default: a new
# folder under /tmp). Stops at the first failure unless KEEP_GOING=1.
#   tests/desktop/repeat_under_load.sh BUILD_DIR
# BUILD_DIR is a configured build folder with orvane, orvane-convert and
# orvane-desktop-photos built. Needs stress-ng (Debian package stress-ng).
set -uo pipefail
build=${1:?"usage: repeat_under_load.sh BUILD_DIR"}
runs=${RUNS:-10}
loaded=${LOADED:-5}
logs=${LOG_DIR:-$(mktemp -d /tmp/orvane-desktop-runs-XXXXXX)}
command -v stress-ng >/dev/null || { echo "stress-ng is missing (Debian package stress-ng)" >&2; exit 2; }
stress=
trap '[ -n "$stress" ] && kill "$stress" 2>/dev/null' EXIT
failed=0
for ((i = 1; i <= runs; i++)); do
  stress=
  if ((i <= loaded)); then
    stress-ng --cpu "$(nproc)" --timeout 3600s >/dev/null 2>&1 &
    stress=$!
  fi
  start=$SECONDS
  if ctest --test-dir "$build" -R '^desktop\.' --output-on-failure >"$logs/run$i.log" 2>&1; then
    result=passed
  else
    result=FAILED
    failed=$((failed + 1))
  fi
  if [ -n "$stress" ]; then
    kill "$stress" 2>/dev/null
    wait "$stress" 2>/dev/null
  fi
  echo "run $i of $runs ($([ -n "$stress" ] && echo "under stress-ng" || echo "no stress-ng")): $result in $((SECONDS - start)) s, load $(cut -d ' ' -f 1-3 /proc/loadavg); log $logs/run$i.log"
  stress=
  if [ "$result" = FAILED ] && [ "${KEEP_GOING:-0}" != 1 ]; then break; fi
done
((failed == 0))
