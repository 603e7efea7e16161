#!/usr/bin/env bash
# The systemd user unit orvane-watch@.service: systemd-analyze verify finds
# nothing to say about an instance of it (its ExecStart pointing at the
# program as built), and the program takes the options the unit gives it.
# Skipped (exit status 77) where systemd-analyze is missing.
#   systemd_unit_test.sh PROGRAM UNIT
set -euo pipefail
program=$1
unit=$2

command -v systemd-analyze >/dev/null || { echo "SKIP: systemd-analyze is not installed"; exit 77; }
command -v systemd-escape >/dev/null || { echo "SKIP: systemd-escape is not installed"; exit 77; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/all sky/night-1"
folder="$scratch/all sky/night-1"
instance=$(systemd-escape --path "$folder")
[ "$(systemd-escape --unescape --path "$instance")" = "$folder" ] ||
  { echo "systemd-escape does not give the folder back: $instance"; exit 1; }

grep -q '^ExecStart=/usr/bin/orvane-convert --watch ' "$unit" ||
  { echo "$unit does not start /usr/bin/orvane-convert --watch"; exit 1; }
sed "s|/usr/bin/orvane-convert|$program|" "$unit" >"$scratch/orvane-watch@$instance.service"
status=0
said=$(cd "$scratch" && systemd-analyze verify --man=no "orvane-watch@$instance.service" 2>&1) ||
  status=$?
if [ "$status" -ne 0 ] || [ -n "$said" ]; then
  echo "systemd-analyze verify (exit status $status) says:"
  echo "$said"
  exit 1
fi

# The options of ExecStart, with an empty ORVANE_WATCH_OPTIONS and a folder
# that is not there: the program reads them and names the missing folder.
options=$(sed -n 's/^ExecStart=[^ ]* \(.*\) \$ORVANE_WATCH_OPTIONS %f$/\1/p' "$unit")
[ -n "$options" ] || { echo "no options found in ExecStart of $unit"; exit 1; }
status=0
# shellcheck disable=SC2086
err=$("$program" $options "$scratch/missing" 2>&1 >/dev/null) || status=$?
if [ "$status" -ne 2 ] || [ "$err" != "orvane-convert: $scratch/missing: no such file or folder" ]; then
  echo "$program $options FOLDER does not take the unit's options (exit status $status): $err"
  exit 1
fi
echo "orvane-watch@.service verifies as orvane-watch@$instance.service"
