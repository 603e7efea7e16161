#!/usr/bin/env bash
# The Windows dialog program as a person meets it under Wine: orvane.exe in a
# real X server (Xvfb) of its own under a small window manager (openbox),
# driven by keystrokes (xdotool), with its real boxes. The screen is read
# from Xvfb's own framebuffer (-fbdir) and its text with tesseract OCR on an
# enlarged grey copy.
#
#   dialog_under_wine.sh BUILD_DIR SCREENSHOT_FOLDER
#
# BUILD_DIR is the Windows build (BUILD_DIR/bin/orvane.exe); the program runs
# through scripts/windows/wine-run.sh in WINEPREFIX (that script's default
# when unset).
#
# 1. A folder of two photographs (a.jpg, c.jpg) and a PNG file named b.jpg.
#    Browse picks a.jpg with the keyboard in the file-open box (Qt's own box,
#    which starts in the program's working folder: the bare name is typed),
#    OK starts the run. The box about b.jpg must come, be the top window and
#    the active one, and name b.jpg; Return closes it. Then the summary box
#    must come, on top and active, and read the summary line with the FITS
#    folder; Return (its OK) closes it and the program ends with status 0.
#    a.jpg and c.jpg have their four FITS files each, which fitsverify passes;
#    b.jpg has none.
# 2. The same run, the summary box's Open Folder chosen (Tab, Space): the
#    program ends with status 0 and Explorer (Wine's) shows the FITS folder;
#    Alt+F4 closes it.
# 3. The Options box, from the keyboard: Alt+O, camera data on (Space, the
#    box's first control), Return. The settings file %APPDATA%\orvane\orvane.ini
#    in the Wine prefix holds cameraData=true; Escape ends the program with
#    status 0. The settings file as it was before the test is put back at
#    the end.
# 4. Cancel (Tab to the Cancel button, Space) ends the program with status
#    0, and the prefix's Wine server and its background programs end after
#    it: nothing of the program's is left behind.
#
# Screenshots (whole screens and the windows cut out) are kept in
# SCREENSHOT_FOLDER. Exit status 77 (test skipped) when Xvfb, openbox,
# xdotool or tesseract is not installed.
#
# Every wait polls for what it waits for, with room for a loaded machine
# (the *_TIMEOUT values below), and fails saying what it saw.
set -euo pipefail
export LC_ALL=C

[[ $# -eq 2 ]] || { echo "usage: $0 BUILD_DIR SCREENSHOT_FOLDER" >&2; exit 2; }
BUILD=$(readlink -f "$1")
SHOTS=$2
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
RUN=$ROOT/scripts/windows/wine-run.sh
ORVANE=$BUILD/bin/orvane.exe
[[ -f $ORVANE ]] || { echo "FAIL: $ORVANE was not built" >&2; exit 1; }

# Seconds the program may take to show its dialog (Wine starts its own
# background programs with the first one), a window to come, go or take the
# keyboard, the X server or the window manager to start, a run to end, OCR to
# find its texts, and Wine's programs to end after the last one of ours.
START_TIMEOUT=${ORVANE_WINE_START_TIMEOUT:-180}
UI_TIMEOUT=${ORVANE_WINE_UI_TIMEOUT:-60}
SERVER_TIMEOUT=${ORVANE_WINE_SERVER_TIMEOUT:-60}
RUN_TIMEOUT=${ORVANE_WINE_RUN_TIMEOUT:-300}
READ_TIMEOUT=${ORVANE_WINE_READ_TIMEOUT:-30}
SCREEN_W=1280
SCREEN_H=800

missing=()
for tool in Xvfb:xvfb openbox:openbox xdotool:xdotool xprop:x11-utils xwininfo:x11-utils \
            tesseract:tesseract-ocr; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
if ((${#missing[@]} > 0)); then
  echo "missing Debian packages: ${missing[*]}: skipped"
  exit 77
fi
missing=()
for tool in wine:wine64 convert:imagemagick compare:imagemagick fitsverify:fitsverify; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
if ((${#missing[@]} > 0)); then
  echo "FAIL: missing Debian packages: ${missing[*]}" >&2
  exit 1
fi

# The prefix wine-run.sh uses, and the settings file the dialog keeps in it
# (%APPDATA% of Wine's user, named after the Unix one).
export WINEPREFIX=${WINEPREFIX:-${ORVANE_WIN_CACHE:-/var/cache/orvane/win64}/wine}
[[ -f $WINEPREFIX/system.reg ]] || { echo "FAIL: no Wine prefix in $WINEPREFIX" >&2; exit 1; }
SETTINGS=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/orvane/orvane.ini

mkdir -p "$SHOTS"
rm -f "$SHOTS"/*.png
SHOTS=$(cd "$SHOTS" && pwd)
# The folder's path is read back from the screen, so it holds digits only
# after a fixed part (OCR takes l, I and O for one another).
WORK=""
for _ in $(seq 20); do
  candidate=${TMPDIR:-/tmp}/orvane-wine-$$-$RANDOM
  if mkdir -m 700 "$candidate" 2>/dev/null; then WORK=$candidate; break; fi
done
[[ -n $WORK ]] || { echo "dialog_under_wine: no scratch folder could be made" >&2; exit 1; }
STARTED=()  # processes started here, ended on the way out
APP=""      # the program's process (Wine runs it in the process it starts)
SAVED_SETTINGS=0

cleanup() {
  local pid
  for pid in "${STARTED[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if ((SAVED_SETTINGS)); then
    mkdir -p "$(dirname "$SETTINGS")"
    cp -p "$WORK/settings-before.ini" "$SETTINGS"
  else
    rm -f "$SETTINGS"
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

note() { echo "-- $*"; }

# The screen as Xvfb holds it, saved as SHOTS/NAME.png.
shot() { convert "xwd:$FB/Xvfb_screen0" "png:$SHOTS/$1.png"; }

# The program's visible windows, one "id name" a line.
list_windows() {
  local id
  [[ -n $APP ]] || return 0
  for id in $(xdotool search --onlyvisible --pid "$APP" 2>/dev/null); do
    echo "$id $(xdotool getwindowname "$id" 2>/dev/null)"
  done
}

fail() {
  echo "FAIL: $*" >&2
  shot failure 2>/dev/null && echo "  the screen: $SHOTS/failure.png" >&2
  echo "  active window $(active_window), keyboard focus $(focus_window); the program's windows:" >&2
  list_windows | sed 's/^/    /' >&2 || true
  if [[ -s $WORK/orvane.err ]]; then
    echo "  its standard error:" >&2
    sed 's/^/    /' "$WORK/orvane.err" >&2
  fi
  exit 1
}

# The rectangle "X Y W H" of a window with the frame the window manager drew.
frame_rect() {
  local info X Y WIDTH HEIGHT extents left right top bottom
  info=$(xwininfo -id "$1")
  X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  WIDTH=$(sed -n 's/^ *Width: *//p' <<<"$info")
  HEIGHT=$(sed -n 's/^ *Height: *//p' <<<"$info")
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
  IFS=, read -r left right top bottom <<<"${extents:-0,0,0,0}"
  echo "$((X - left)) $((Y - top)) $((WIDTH + left + right)) $((HEIGHT + top + bottom))"
}

# Cuts window $3 with its frame out of screenshot $1 into $2.
cut_window() {
  local x y w h
  read -r x y w h < <(frame_rect "$3")
  convert "$1" -crop "${w}x${h}+${x}+${y}" +repage "$2"
}

# The text OCR reads in window $2 of screenshot $1: the title bar (light text
# on a dark gradient, so made black on white first), then the rest.
read_window() {
  local x y w h extents left right top bottom
  read -r x y w h < <(frame_rect "$2")
  extents=$(xprop -id "$2" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
  IFS=, read -r left right top bottom <<<"${extents:-0,0,0,0}"
  if ((top > 4 && w > 140)); then
    convert "$1" -crop "$((w - 100))x${top}+$((x + 24))+${y}" +repage -colorspace Gray \
      -resize 600% -threshold 80% -negate "$WORK/ocr-title.png"
    tesseract "$WORK/ocr-title.png" - --psm 7 2>/dev/null || true
  fi
  convert "$1" -crop "${w}x$((h - top))+${x}+$((y + top))" +repage -colorspace Gray \
    -resize 300% "$WORK/ocr.png"
  tesseract "$WORK/ocr.png" - --psm 6 2>/dev/null || true
}

# The window on top of all others, and the active one (decimal ids).
top_window() {
  local list
  list=$(xprop -root _NET_CLIENT_LIST_STACKING | sed -n 's/.*# *//p')
  printf '%d\n' "${list##*, }"
}
active_window() { xdotool getactivewindow 2>/dev/null || echo 0; }
focus_window() { xdotool getwindowfocus 2>/dev/null || echo 0; }

# Waits up to $2 seconds for window $1 to be the active one and to have the
# keyboard, and to stay so for half a second (when a window closes, the
# window manager and Wine may pass the focus back and forth once, and keys
# sent meanwhile are lost).
wait_active() {
  local deadline=$((SECONDS + $2)) steady=0
  while ((SECONDS < deadline)); do
    if [[ $(active_window) == "$1" && $(focus_window) == "$1" ]]; then
      steady=$((steady + 1))
      ((steady >= 5)) && return 0
    else
      steady=0
    fi
    sleep 0.1
  done
  return 1
}

# Waits up to $2 seconds for window $1 to be on top of all others.
wait_top() {
  local deadline=$((SECONDS + $2))
  while ((SECONDS < deadline)); do
    [[ $(top_window) == "$1" ]] && return 0
    sleep 0.1
  done
  [[ $(top_window) == "$1" ]]
}

# Text $1 in the form read_until compares: no blanks, line breaks, '.' or
# ',' (OCR reads one for the other, or misses it), one character for each
# set that OCR confuses, and one for either slash.
ocr_form() {
  local text=${1//[[:space:]]/}
  text=${text//[@Oo]/0}
  text=${text//[lI|!]/1}
  text=${text//\\//}
  text=${text//[.,]/}
  printf '%s' "$text"
}

# Takes screenshot SHOTS/$1.png until OCR reads every text of "${@:3}" in
# window $2, for up to READ_TIMEOUT seconds (a loaded machine paints late);
# sets TEXT to what it read last and fails when a text never shows.
read_until() {
  local name=$1 id=$2 want missing flat deadline=$((SECONDS + READ_TIMEOUT))
  shift 2
  while :; do
    shot "$name"
    TEXT=$(read_window "$SHOTS/$name.png" "$id")
    flat=$(ocr_form "$TEXT")
    missing=""
    for want in "$@"; do
      [[ $flat == *"$(ocr_form "$want")"* ]] || { missing=$want; break; }
    done
    [[ -z $missing ]] && return 0
    ((SECONDS < deadline)) || return 1
    sleep 0.5
  done
}

# Takes screenshot SHOTS/screen-$1.png and cuts window $2 out of it into
# SHOTS/$1.png until that differs from picture $3, for up to UI_TIMEOUT
# seconds: what a key changed has been painted.
wait_repainted() {
  local name=$1 id=$2 before=$3 differ deadline=$((SECONDS + UI_TIMEOUT))
  while :; do
    shot "screen-$name"
    cut_window "$SHOTS/screen-$name.png" "$SHOTS/$name.png" "$id"
    differ=$(compare -metric AE "$before" "$SHOTS/$name.png" null: 2>&1) || true
    [[ $differ =~ ^[0-9.e+]+$ && $differ != 0 ]] && return 0
    ((SECONDS < deadline)) || return 1
    sleep 0.3
  done
}

# Fails unless window $1 ($2 names it) lies on the screen with its frame.
check_on_screen() {
  local x y w h
  read -r x y w h < <(frame_rect "$1")
  ((x >= 0 && y >= 0 && x + w <= SCREEN_W && y + h <= SCREEN_H)) ||
    fail "$2 is not on the screen: ${w}x${h} at $x,$y, the screen ${SCREEN_W}x${SCREEN_H}"
}

# Waits up to $2 seconds for a visible window of the program named $1 and
# prints its id.
wait_window() {
  local deadline=$((SECONDS + $2)) ids
  while ((SECONDS < deadline)); do
    ids=$(xdotool search --all --onlyvisible --pid "$APP" --name "^$1\$" 2>/dev/null) || true
    [[ -n $ids ]] && { echo "${ids%%$'\n'*}"; return 0; }
    kill -0 "$APP" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

# Waits up to $2 seconds for window $1 to go away.
wait_gone() {
  local deadline=$((SECONDS + $2)) ids
  while ((SECONDS < deadline)); do
    ids=$(xdotool search --onlyvisible --pid "$APP" 2>/dev/null) || true
    [[ $'\n'$ids$'\n' == *$'\n'"$1"$'\n'* ]] || return 0
    sleep 0.1
  done
  return 1
}

# Waits up to $1 seconds for the program to end; sets STATUS.
wait_end() {
  local deadline=$((SECONDS + $1))
  while kill -0 "$APP" 2>/dev/null; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
  STATUS=0
  wait "$APP" || STATUS=$?
  return 0
}

# Waits up to $1 seconds for the prefix's Wine server to end, and with it
# every Wine program of the prefix (the server ends a few seconds after the
# last one).
wait_wine_gone() {
  timeout "$1" wineserver -w >/dev/null 2>&1
}

# Starts the program in folder $1 (Wine's working folder is its Z: path; the
# file-open box starts there) and waits for its dialog; sets APP and DIALOG.
# $2 names the case in a failure message.
# The last program's Wine server is waited for first: it ends some seconds
# after that program, and a program that starts meanwhile may die at once
# ("wine client error: ... Connection reset by peer").
start_dialog() {
  local status=0
  wait_wine_gone "$SERVER_TIMEOUT" ||
    fail "the Wine server of $WINEPREFIX did not end in $SERVER_TIMEOUT s after the last program ($2)"
  (cd "$1" && exec "$RUN" "$ORVANE" >"$WORK/orvane.out" 2>"$WORK/orvane.err") &
  APP=$!
  STARTED+=("$APP")
  if ! DIALOG=$(wait_window 'Orvane V 1.0' "$START_TIMEOUT"); then
    kill -0 "$APP" 2>/dev/null || { wait "$APP" || status=$?; fail "the program ended with status $status \
before its dialog appeared ($2)"; }
    fail "the dialog did not appear in $START_TIMEOUT s ($2)"
  fi
  wait_active "$DIALOG" "$UI_TIMEOUT" || fail "the dialog does not have the keyboard focus ($2)"
  check_on_screen "$DIALOG" "the dialog"
}

# With the dialog fresh on the screen: Browse (fifth in tab order) picks the
# file named $1 in the folder the file-open box shows, then the focus goes
# back to OK.
pick_first_image() {
  local open deadline
  xdotool key Tab Tab Tab Tab space
  open=$(wait_window Open "$UI_TIMEOUT") || fail "Browse... opened no file-open box"
  wait_active "$open" "$UI_TIMEOUT" || fail "the file-open box does not have the keyboard focus"
  check_on_screen "$open" "the file-open box"
  read_until screen-open "$open" 'Look in' "$WIN_PHOTOS" 'a.jpg' 'b.jpg' ||
    fail "the file-open box does not show the photographs' folder; OCR read: $TEXT"
  cut_window "$SHOTS/screen-open.png" "$SHOTS/open.png" "$open"
  xdotool type --delay 20 "$1"
  xdotool key Return
  wait_gone "$open" "$UI_TIMEOUT" || fail "the file-open box did not close on Return"
  deadline=$((SECONDS + UI_TIMEOUT))
  while [[ $(xdotool search --onlyvisible --pid "$APP" 2>/dev/null) != "$DIALOG" ]]; do
    ((SECONDS < deadline)) || fail "a window stayed up after the file-open box closed"
    sleep 0.1
  done
  wait_active "$DIALOG" "$UI_TIMEOUT" || fail "the dialog did not get the keyboard focus back"
  xdotool key shift+Tab shift+Tab shift+Tab shift+Tab
}

# Prints the settings file without the carriage returns Windows lines end in.
settings_text() { { tr -d '\r' <"$SETTINGS"; } 2>/dev/null; }

# Waits up to UI_TIMEOUT seconds for the settings file to hold exactly $1.
settings_become() {
  local deadline=$((SECONDS + UI_TIMEOUT))
  until [[ $(settings_text) == "$1" ]]; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

# --- The X server and the window manager --------------------------------------
fail_with_log() {
  fail "$1; $(basename "$2") holds:
$(sed 's/^/    /' "$2")"
}

# Starts Xvfb, its screen kept in folder $1, with openbox; sets DISPLAY, FB
# and XVFB. -noreset: by default the server resets when its last client goes
# and refuses connections meanwhile.
start_x_server() {
  local said status attempt=1
  FB=$1
  mkdir -p "$FB"
  rm -f "$WORK/display"
  Xvfb -displayfd 3 -screen 0 "${SCREEN_W}x${SCREEN_H}x24" -fbdir "$FB" -nolisten tcp -noreset \
    3>"$WORK/display" 2>"$WORK/xvfb.log" &
  XVFB=$!
  STARTED+=("$XVFB")
  local deadline=$((SECONDS + SERVER_TIMEOUT))
  until [[ -s $WORK/display ]]; do
    kill -0 "$XVFB" 2>/dev/null || fail_with_log "Xvfb ended before it named its display" "$WORK/xvfb.log"
    ((SECONDS < deadline)) || fail_with_log "Xvfb named no display in $SERVER_TIMEOUT s" "$WORK/xvfb.log"
    sleep 0.1
  done
  DISPLAY=:$(head -n 1 "$WORK/display")
  export DISPLAY
  until said=$(xprop -root 2>&1 >/dev/null); do
    kill -0 "$XVFB" 2>/dev/null || fail_with_log "Xvfb on $DISPLAY ended before it took connections" "$WORK/xvfb.log"
    ((SECONDS < deadline)) || fail_with_log "Xvfb on $DISPLAY took no connection in \
$SERVER_TIMEOUT s; xprop said: $said" "$WORK/xvfb.log"
    sleep 0.1
  done
  openbox >"$WORK/openbox.log" 2>&1 &
  OPENBOX=$!
  STARTED+=("$OPENBOX")
  deadline=$((SECONDS + SERVER_TIMEOUT))
  until said=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>&1) && [[ $said == *'window id'* ]]; do
    if ! kill -0 "$OPENBOX" 2>/dev/null; then
      status=0
      wait "$OPENBOX" || status=$?
      if ((attempt < 3)) && kill -0 "$XVFB" 2>/dev/null; then
        note "openbox ended with status $status on $DISPLAY: $(head -c 300 "$WORK/openbox.log"); started again"
        attempt=$((attempt + 1))
        sleep 1
        openbox >"$WORK/openbox.log" 2>&1 &
        OPENBOX=$!
        STARTED+=("$OPENBOX")
        continue
      fi
      fail_with_log "openbox ended with status $status before it managed the screen of $DISPLAY" \
        "$WORK/openbox.log"
    fi
    ((SECONDS < deadline)) || fail_with_log "openbox did not manage the screen of $DISPLAY in \
$SERVER_TIMEOUT s; xprop said: $said" "$WORK/openbox.log"
    sleep 0.1
  done
  xdotool mousemove $((SCREEN_W - 1)) $((SCREEN_H - 1))  # the pointer out of the pictures
  note "Xvfb on $DISPLAY with openbox"
}

# A Wine server left from before (of another display) would keep programs
# that its next program leans on; the test starts with none.
wait_wine_gone "$SERVER_TIMEOUT" ||
  fail "the Wine server of $WINEPREFIX did not end in $SERVER_TIMEOUT s: another program runs in the prefix"
if [[ -f $SETTINGS ]]; then
  cp -p "$SETTINGS" "$WORK/settings-before.ini"
  SAVED_SETTINGS=1
fi
rm -f "$SETTINGS"
start_x_server "$WORK/fb"

# After OK with $PHOTOS picked: the box about b.jpg must come on top and
# active and name the file, and close on Return; then the summary box, on top
# and active, must read the summary line with the FITS folder, and close with
# its OK (Return) when $1 is "close", with Open Folder (Tab, Space) when it is
# "open". $2 goes before the screenshots' names. Sets BOXES (the boxes'
# captions), KNOWN (what each window was) and SUMMARY.
run_through_boxes() {
  local id name deadline tag=${2:-}
  declare -gA KNOWN=(["$DIALOG"]=dialog)
  BOXES=()
  SUMMARY=0
  deadline=$((SECONDS + RUN_TIMEOUT))
  while kill -0 "$APP" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "the run hangs: still running after $RUN_TIMEOUT s"
    for id in $(xdotool search --onlyvisible --pid "$APP" 2>/dev/null || true); do
      [[ -n ${KNOWN[$id]:-} ]] && continue
      name=$(xdotool getwindowname "$id" 2>/dev/null) || continue
      case $name in
        Converting) KNOWN[$id]=progress; continue ;;
        orvane)
          KNOWN[$id]=summary
          ((${#BOXES[@]} == 1)) || fail "the summary box came after ${#BOXES[@]} of the 1 box"
          wait_top "$id" "$UI_TIMEOUT" || fail "the summary box is not the top window"
          wait_active "$id" "$UI_TIMEOUT" || fail "the summary box does not have the keyboard focus"
          check_on_screen "$id" "the summary box"
          # The folder from the scratch folder's name on: OCR may take the
          # slash after "Z:/tmp" for a quote.
          read_until "screen-${tag}summary" "$id" orvane \
            'Converted 2 of 3 JPEG files (1 not converted), 8 FITS files written to Z:' \
            "${WORK##*/}/M31/FITS" 'Open Folder' ||
            fail "the summary box does not say what the run did and where; OCR read: $TEXT"
          cut_window "$SHOTS/screen-${tag}summary.png" "$SHOTS/${tag}summary.png" "$id"
          if [[ $1 == open ]]; then
            note "the summary box, on top and active, names Z:$PHOTOS/FITS; Open Folder chosen (Tab, Space)"
            xdotool key Tab space
          else
            note "the summary box, on top and active, names Z:$PHOTOS/FITS; closed with Return"
            xdotool key Return
          fi
          wait_gone "$id" "$UI_TIMEOUT" || fail "the summary box did not close"
          SUMMARY=1
          continue
          ;;
      esac
      # Any other window is a box about a file.
      KNOWN[$id]=box
      wait_top "$id" "$UI_TIMEOUT" || fail "box '$name' is not the top window"
      wait_active "$id" "$UI_TIMEOUT" || fail "box '$name' does not have the keyboard focus"
      check_on_screen "$id" "box '$name'"
      read_until "screen-${tag}box" "$id" "$name" 'File: b.jpg' "${WORK##*/}/M31/b.jpg" ||
        fail "box '$name' does not show its caption and b.jpg with its path; OCR read: $TEXT"
      cut_window "$SHOTS/screen-${tag}box.png" "$SHOTS/${tag}box-${name// /-}.png" "$id"
      note "box '$name' about b.jpg, on top and active; dismissed with Return"
      xdotool key Return
      wait_gone "$id" "$UI_TIMEOUT" || fail "box '$name' did not close on Return"
      BOXES+=("$name")
    done
    sleep 0.2
  done
}

# --- 1. A file that is no JPEG among photographs ----------------------------------
PHOTOS=$WORK/M31
mkdir -p "$PHOTOS"
cp "$ROOT/samples/starfield_0002.jpg" "$PHOTOS/a.jpg"
convert -size 64x48 gradient:navy-orange "png:$PHOTOS/b.jpg"
convert -size 320x200 plasma:fractal -seed 7 -quality 90 "jpg:$PHOTOS/c.jpg"
WIN_PHOTOS="Z:${PHOTOS//\//\\}"
note "case 1: a.jpg, b.jpg (a PNG file) and c.jpg in $WIN_PHOTOS"

start_dialog "$PHOTOS" "case 1"
shot screen-start
cut_window "$SHOTS/screen-start.png" "$SHOTS/dialog-start.png" "$DIALOG"
pick_first_image a.jpg
# The fields' texts (Wine's small serif font in a sunken field) are beyond
# OCR's reading; the picture changes as they fill, and the run below shows
# what was picked.
wait_repainted dialog-picked "$DIALOG" "$SHOTS/dialog-start.png" ||
  fail "the dialog looks as before after the pick"
read_until screen-dialog "$DIALOG" 'Orvane V 1.0' 'First JPEG Image To Process' 'FITS LRGB Files Path' \
  'FITS Files Prefix' || fail "the dialog does not show its labels; OCR read: $TEXT"
cut_window "$SHOTS/screen-dialog.png" "$SHOTS/dialog.png" "$DIALOG"
xdotool key Return  # OK

run_through_boxes close
wait_end "$UI_TIMEOUT" || fail "the program did not end"
((STATUS == 0)) || fail "the program ended with status $STATUS"
[[ " ${KNOWN[*]} " == *" progress "* ]] || note "no progress window was seen (the run was quick)"
((SUMMARY)) || fail "no summary box was seen"
((${#BOXES[@]} == 1)) || fail "the boxes were: ${BOXES[*]}"
for base in a c; do
  for channel in L R G B; do
    file=$PHOTOS/FITS/$channel/${channel}_F_$base.fit
    [[ -f $file ]] || fail "$file was not written"
    fitsverify -q "$file" >"$WORK/fitsverify.out" 2>&1 ||
      fail "fitsverify refuses $file: $(cat "$WORK/fitsverify.out")"
  done
done
written=$(find "$PHOTOS/FITS" -type f | sort)
(($(wc -l <<<"$written") == 8)) || fail "the FITS folder holds other files than a's and c's: $written"
note "case 1 passed: one box about b.jpg, the summary, a and c converted (8 files, fitsverify OK), nothing for b"

# --- 2. Open Folder: Explorer shows the FITS folder --------------------------------
rm -rf "$PHOTOS/FITS"
start_dialog "$PHOTOS" "case 2"
pick_first_image a.jpg
xdotool key Return  # OK
run_through_boxes open open-
wait_end "$UI_TIMEOUT" || fail "the program did not end after Open Folder"
((STATUS == 0)) || fail "the program ended with status $STATUS after Open Folder"
# Explorer is a program of Wine's own, not the dialog's: its window is found
# by its name, the folder's, on this X server that shows nothing else.
deadline=$((SECONDS + START_TIMEOUT))
until EXPLORER=$(xdotool search --onlyvisible --name 'FITS' 2>/dev/null); do
  ((SECONDS < deadline)) || fail "Open Folder showed no window of the FITS folder in $START_TIMEOUT s"
  sleep 0.2
done
EXPLORER=${EXPLORER%%$'\n'*}
note "Explorer's window: '$(xdotool getwindowname "$EXPLORER")'"
wait_active "$EXPLORER" "$UI_TIMEOUT" || fail "Explorer's window does not have the keyboard focus"
check_on_screen "$EXPLORER" "Explorer's window"
# Its four folders, L, R, G and B, each one letter that OCR may miss: their
# type is read. (OCR reads the small print of the rest of the window, its
# tree and its location bar, one time whole and another not.)
read_until screen-explorer "$EXPLORER" FITS 'Folder' ||
  fail "Explorer's window does not show the FITS folder; OCR read: $TEXT"
cut_window "$SHOTS/screen-explorer.png" "$SHOTS/explorer.png" "$EXPLORER"
xdotool key alt+F4
deadline=$((SECONDS + UI_TIMEOUT))
while xdotool search --onlyvisible --name 'FITS' >/dev/null 2>&1; do
  ((SECONDS < deadline)) || fail "Explorer's window did not close on Alt+F4"
  sleep 0.2
done
note "case 2 passed: Open Folder showed the FITS folder in Explorer; Alt+F4 closed it"

# --- 3. The Options box from the keyboard; the settings file ----------------------
start_dialog "$PHOTOS" "case 3"
xdotool key alt+o
OPTIONS=$(wait_window Options "$UI_TIMEOUT") || fail "Alt+O opened no Options box"
wait_top "$OPTIONS" "$UI_TIMEOUT" || fail "the Options box is not the top window"
wait_active "$OPTIONS" "$UI_TIMEOUT" || fail "the Options box does not have the keyboard focus"
check_on_screen "$OPTIONS" "the Options box"
# (The first check box's text, in the dotted focus frame, is beyond OCR.)
read_until screen-options "$OPTIONS" Options 'Own header cards' 'Skip photos whose FITS files' \
  '8-bit samples' 'Keep watching the folder' ||
  fail "the Options box does not show its check boxes; OCR read: $TEXT"
cut_window "$SHOTS/screen-options.png" "$SHOTS/options.png" "$OPTIONS"
xdotool key space  # camera data on: the keyboard starts there
wait_repainted options-checked "$OPTIONS" "$SHOTS/options.png" ||
  fail "the Options box looks as before after Space on its first check box"
xdotool key Return
wait_gone "$OPTIONS" "$UI_TIMEOUT" || fail "Return did not close the Options box"
settings_become $'[Options]\ncameraData=true' ||
  fail "the settings file $SETTINGS does not hold cameraData=true: $(settings_text 2>&1 || true)$(
    find "$WINEPREFIX/drive_c/users" -name orvane.ini 2>/dev/null | sed 's/^/; found: /')"
wait_active "$DIALOG" "$UI_TIMEOUT" || fail "the dialog did not get the keyboard focus back (case 3)"
xdotool key Escape
wait_end "$UI_TIMEOUT" || fail "the program did not end on Escape (case 3)"
((STATUS == 0)) || fail "the program ended with status $STATUS on Escape"
note "case 3 passed: Alt+O, Space, Return kept cameraData=true in ${SETTINGS#"$WINEPREFIX/"}; Escape ended with status 0"
rm -f "$SETTINGS"

# --- 4. Cancel; nothing of Wine's left behind ---------------------------------------
start_dialog "$PHOTOS" "case 4"
xdotool key Tab  # from OK to Cancel
shot screen-cancel
cut_window "$SHOTS/screen-cancel.png" "$SHOTS/dialog-cancel.png" "$DIALOG"
xdotool key space
wait_end "$UI_TIMEOUT" || fail "the program did not end on Cancel"
((STATUS == 0)) || fail "the program ended with status $STATUS on Cancel"
wait_wine_gone "$UI_TIMEOUT" ||
  fail "Wine's server of $WINEPREFIX still runs $UI_TIMEOUT s after the program ended on Cancel"
shot screen-end
note "case 4 passed: Cancel ended the program with status 0, and Wine's programs with it"

echo "All cases passed; screenshots in $SHOTS"
