#!/usr/bin/env bash
# The dialog program as a person meets it: in a real X server (Xvfb) under a
# small window manager (openbox), driven by keystrokes (xdotool), with its
# real message boxes. The screen is read from Xvfb's own framebuffer (-fbdir;
# `xwd -root` and `import` show Qt's windows black on Xvfb) and its text with
# tesseract OCR on an enlarged grey copy.
#
#   dialog_in_x_server.sh ORVANE ORVANE_CONVERT MAKE_PHOTOS SCREENSHOT_FOLDER
#
# 1. A folder of large photographs with a PNG file named b.jpg, a cut file
#    c.jpg and a photograph d.jpg whose red channel file cannot be written (a
#    folder stands in its place). Browse picks the first photograph with the
#    keyboard, OK starts the run, and each box is dismissed with Return. Every
#    box must be the top window and the active one, read where it stands with
#    its caption whole and the name of its file, and close on Return; the run
#    must not hang. Then the summary box must come, on top and active, and
#    read the command line's summary line with the absolute FITS path; its
#    "Open Folder" (Tab, Space) must hand the FITS folder to the desktop (a
#    stand-in xdg-open first on PATH records what it gets), and the program
#    must end with the good files converted.
# 2. SIGTERM while the progress window shows a run of good photographs: the
#    program ends without a summary, and every photograph has all four files
#    or none.
# 3. SIGTERM while a box holds a run: the box closes by itself and the
#    program ends without a summary.
# 4. SIGTERM while the dialog waits with its About box open: the program ends.
# 5. Browse picks a photograph of one night, then the full path of another
#    night's photograph is typed into the image field: OK converts the typed
#    photograph's folder, not the picked one.
# 6. The Options box, from the keyboard: Alt+O, camera data on, the camera
#    clock's offset, four cards (one with an apostrophe, two refused: a key
#    the program writes, and one of the camera's), Tab out of the cards field
#    and Return. Both refused cards are named in one box over the Options
#    box, in the dialog's words (its check box, not a command-line option),
#    and the box stays with the first selected; once the lines are gone,
#    Return saves the options changed in the settings file (a scratch
#    XDG_CONFIG_HOME), and the run over photographs with EXIF data (written
#    with exiftool) gives FITS headers with the camera data and the cards,
#    read back with astropy.
# 7. A card added to the settings file by hand, with ';', ',' and quotes in
#    its value; a second start converts again without opening the box: the
#    cards, the new one whole, and the camera data are written.
# 8. "Skip photos whose FITS files are up to date" on, a photograph added:
#    the summary counts the two left alone. Then the offset cleared (Return
#    in the offset field is OK): every file is stale, all three photographs
#    are converted again, and the summary says that none got a DATE-OBS.
# 9. Every option off again: the files are byte for byte those of
#    orvane-convert without options.
# 10. A FITS path that is a file: exactly one box, which names the folder
#    and the system's reason; no run, nothing written, the dialog stays.
# 11. Options kept that cannot be used: a card of 3000 characters (the box
#    about it and the Options box's refusal of it stay on the screen, the
#    whole text reached with the mouse wheel), an image in the place of the
#    settings file, three faults named each on its line. Nothing converted.
# 12. Two dialogs at once: a card saved in one, "skip photos..." in the
#    other; the settings file holds both.
# 13. A file in the place of the settings folder: OK of the Options box
#    brings a box that names the folder and the system's reason.
# 14. The X server goes away during a run (its process is killed): the
#    program ends as after SIGTERM, without a crash, with every photograph
#    converted whole or not at all and no temporary file left. This case has
#    an X server of its own.
# 15. "Keep watching the folder for new photos" on (Alt+K in the Options
#    box, kept in the settings file), OK: after the two photographs of the
#    folder the progress window reads "Waiting for new photos... 2 converted"
#    and its button "Stop"; a photograph copied in under a dot-name and
#    renamed into the folder is converted ("3 converted", its name); Space on
#    Stop ends the watch, and the summary box counts the three. This case
#    has an X server of its own too.
#
# The window hints of the dialog, the progress window and every box are
# checked too: title bar, system menu and close, no minimise or maximise, a
# fixed size. (openbox draws a minimise and a maximise button on every dialog
# whatever its hints say, so the hints and the actions openbox allows are
# checked, not the buttons drawn.) Screenshots (whole screens and the windows cut out) are kept in
# SCREENSHOT_FOLDER. Exit status 77 (test skipped) when Xvfb is not installed.
#
# Every wait polls for what it waits for, with room for a loaded machine
# (UI_TIMEOUT, SERVER_TIMEOUT, RUN_TIMEOUT below), and fails saying what it
# saw; no pipe has a reader that may stop before its writer is done.
set -euo pipefail
export LC_ALL=C

[[ $# -eq 4 ]] || { echo "usage: $0 ORVANE ORVANE_CONVERT MAKE_PHOTOS SCREENSHOT_FOLDER" >&2; exit 2; }
ORVANE=$(readlink -f "$1")
ORVANE_CONVERT=$(readlink -f "$2")
MAKE_PHOTOS=$(readlink -f "$3")
SHOTS=$4

# Photographs of 24 megapixels, as a camera makes them.
WIDTH=${ORVANE_DESKTOP_WIDTH:-6000}
HEIGHT=${ORVANE_DESKTOP_HEIGHT:-4000}
# Seconds a run may take before it counts as hanging (sanitizer builds, and
# every build on a machine whose processors are busy, are slow).
RUN_TIMEOUT=${ORVANE_DESKTOP_RUN_TIMEOUT:-300}
# Seconds a window may take to come, go or take the keyboard, and an X
# server or the window manager to start, on a loaded machine.
UI_TIMEOUT=${ORVANE_DESKTOP_UI_TIMEOUT:-30}
SERVER_TIMEOUT=${ORVANE_DESKTOP_SERVER_TIMEOUT:-60}
# Seconds OCR may keep reading a window until its texts show.
READ_TIMEOUT=${ORVANE_DESKTOP_READ_TIMEOUT:-20}
# The screen of every X server here.
SCREEN_W=1280
SCREEN_H=800

if ! command -v Xvfb >/dev/null; then
  echo "Xvfb is not installed (Debian package xvfb): skipped"
  exit 77
fi
missing=()
for tool in openbox:openbox xdotool:xdotool xprop:x11-utils xwininfo:x11-utils tesseract:tesseract-ocr \
            convert:imagemagick exiftool:libimage-exiftool-perl; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
/usr/bin/python3 -c 'import astropy.io.fits' 2>/dev/null || missing+=(python3-astropy)
if ((${#missing[@]} > 0)); then
  echo "FAIL: missing Debian packages: ${missing[*]} (scripts/test.sh installs them as root)" >&2
  exit 1
fi

mkdir -p "$SHOTS"
rm -f "$SHOTS"/*.png
SHOTS=$(cd "$SHOTS" && pwd)
# The folder's name is read back from the screen (the summary box names the
# full path), so it holds digits only after a fixed part: mktemp's random
# letters include l, I and O, which OCR may take for one another.
WORK=""
for _ in $(seq 20); do
  candidate=${TMPDIR:-/tmp}/orvane-desktop-$$-$RANDOM
  if mkdir -m 700 "$candidate" 2>/dev/null; then WORK=$candidate; break; fi
done
[[ -n $WORK ]] || { echo "dialog_in_x_server: no scratch folder could be made" >&2; exit 1; }
STARTED=()  # processes started here, ended on the way out
APP=""      # the program's process

cleanup() {
  local pid
  for pid in "${STARTED[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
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

# The rectangle "X Y W H" of a window with the frame the window manager
# drew around it.
frame_rect() {
  local info X Y WIDTH HEIGHT extents left right top bottom
  # xwininfo, not xdotool: xdotool adds the frame's offset twice.
  info=$(xwininfo -id "$1")
  X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  WIDTH=$(sed -n 's/^ *Width: *//p' <<<"$info")
  HEIGHT=$(sed -n 's/^ *Height: *//p' <<<"$info")
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
  IFS=, read -r left right top bottom <<<"${extents:-0,0,0,0}"
  echo "$((X - left)) $((Y - top)) $((WIDTH + left + right)) $((HEIGHT + top + bottom))"
}

# Cuts a window with its frame out of screenshot $1 into $2.
cut_window() {
  local x y w h
  read -r x y w h < <(frame_rect "$3")
  convert "$1" -crop "${w}x${h}+${x}+${y}" +repage "$2"
}

# The text OCR reads in the window $2 of screenshot $1: the title bar (light
# text on a dark gradient, so made black on white first), then the rest.
read_window() {
  local x y w h extents left right top bottom
  read -r x y w h < <(frame_rect "$2")
  extents=$(xprop -id "$2" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
  IFS=, read -r left right top bottom <<<"${extents:-0,0,0,0}"
  if ((top > 4 && w > 140)); then
    # The caption between the window icon and the three buttons, read twice
    # (two ways of making it black on white) since one may miss a letter.
    convert "$1" -crop "$((w - 100))x${top}+$((x + 24))+${y}" +repage -colorspace Gray \
      -resize 600% -threshold 80% -negate "$WORK/ocr-title.png"
    tesseract "$WORK/ocr-title.png" - --psm 7 2>/dev/null || true
    convert "$1" -crop "$((w - 100))x${top}+$((x + 24))+${y}" +repage -colorspace Gray \
      -resize 800% -threshold 78% -negate -morphology Erode Disk:1 "$WORK/ocr-title.png"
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

# Checks the hints a window gives the window manager: a title bar with the
# system menu and close, neither minimise nor maximise, one fixed size.
check_hints() {
  local id=$1 what=$2 hints flags functions decorations rest normal allowed min max
  hints=$(xprop -id "$id" _MOTIF_WM_HINTS | sed -n 's/.*= *//p')
  IFS=', ' read -r flags functions decorations rest <<<"$hints"
  [[ -n ${decorations:-} ]] || fail "$what sets no Motif window-manager hints"
  # Functions: 1 all, 8 minimise, 16 maximise, 32 close.
  (((flags & 1) && (functions & 0x19) == 0)) ||
    fail "$what lets the window manager minimise or maximise it (Motif functions $functions)"
  ((functions & 0x20)) || fail "$what cannot be closed (Motif functions $functions)"
  # Decorations: 1 all, 8 title, 16 menu, 32 minimise, 64 maximise.
  (((flags & 2) && (decorations & 0x61) == 0)) ||
    fail "$what asks for a minimise or maximise box (Motif decorations $decorations)"
  (((decorations & 0x18) == 0x18)) || fail "$what asks for no title bar with a menu (decorations $decorations)"
  normal=$(xprop -id "$id" WM_NORMAL_HINTS)
  min=$(sed -n 's/.*minimum size: *//p' <<<"$normal")
  max=$(sed -n 's/.*maximum size: *//p' <<<"$normal")
  [[ -n $min && $min == "$max" ]] || fail "$what has no fixed size (minimum '$min', maximum '$max')"
  allowed=$(xprop -id "$id" _NET_WM_ALLOWED_ACTIONS)
  [[ $allowed != *MAXIMIZE* && $allowed != *RESIZE* ]] ||
    fail "the window manager lets $what be resized or maximised: $allowed"
}

# Waits up to $2 seconds for window $1 to be the active one (keys go there)
# and to stay so for half a second: when a window closes, the window manager
# and Qt may pass the focus back and forth once, and keys sent meanwhile
# are lost.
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

# Takes screenshot SHOTS/$1.png until OCR reads every text of "${@:3}" in
# window $2, for up to READ_TIMEOUT seconds (a loaded machine paints late);
# sets TEXT to what it read last and fails when a text never shows. A text
# may run over a line break of the window. Both sides are compared without
# blanks and with the characters OCR takes for one another made one (0 read
# as @ or O, 1 as l, I or |), so that a text is found as a person reads it.
# Prints text $1 in the form read_until compares: no blanks or line breaks,
# and one character for each set that OCR confuses.
ocr_form() {
  local text=${1//[[:space:]]/}
  text=${text//[@Oo]/0}
  text=${text//[lI|!]/1}
  printf '%s' "$text"
}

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

# Fails unless window $1 ($2 names it) lies on the screen with its frame.
check_on_screen() {
  local x y w h
  read -r x y w h < <(frame_rect "$1")
  ((x >= 0 && y >= 0 && x + w <= SCREEN_W && y + h <= SCREEN_H)) ||
    fail "$2 is not on the screen: ${w}x${h} at $x,$y, the screen ${SCREEN_W}x${SCREEN_H}"
}

# Waits up to $2 seconds for a visible window of the program named $1 and
# prints its id. (No pipes here and below: under pipefail, a reader that
# stops at its first line would make its writer's SIGPIPE the pipe's status.)
wait_window() {
  local deadline=$((SECONDS + $2)) ids
  while ((SECONDS < deadline)); do
    ids=$(xdotool search --all --onlyvisible --pid "$APP" --name "^$1\$" 2>/dev/null) || true
    [[ -n $ids ]] && { echo "${ids%%$'\n'*}"; return 0; }
    kill -0 "$APP" 2>/dev/null || return 1
    sleep 0.1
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

# Waits up to UI_TIMEOUT seconds for the settings file to hold exactly $1:
# the dialog saves once the Options box has closed.
settings_become() {
  local deadline=$((SECONDS + UI_TIMEOUT))
  until [[ $(cat "$SETTINGS" 2>/dev/null) == "$1" ]]; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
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

# Starts the program as from a terminal in folder $1 (its file-open box
# starts there) and waits for its dialog; sets APP and DIALOG. The desktop's
# xdg-open is the stand-in in $WORK/bin. $2, if given, names the case in the
# failure message.
start_dialog() {
  (cd "$1" && PATH="$WORK/bin:$PATH" exec "$ORVANE" >"$WORK/orvane.out" 2>"$WORK/orvane.err") &
  APP=$!
  STARTED+=("$APP")
  DIALOG=$(wait_window 'Orvane V 1.0' "$UI_TIMEOUT") || fail "the dialog did not appear${2:+ ($2)}"
}

# With the dialog fresh on the screen: Browse (fifth in tab order) picks the
# file named $1 in the folder the file-open box shows, then the focus goes
# back to OK. (A bare name, not a path: the box completes a typed path from
# a listing it makes on a thread of its own, and on a loaded machine that
# completion list can come up late and take the keys meant for the dialog.)
pick_first_image() {
  local open deadline
  wait_active "$DIALOG" "$UI_TIMEOUT" || fail "the dialog does not have the keyboard focus"
  xdotool key Tab Tab Tab Tab space
  open=$(wait_window Open "$UI_TIMEOUT") || fail "Browse... opened no file-open box"
  wait_active "$open" "$UI_TIMEOUT" || fail "the file-open box does not have the keyboard focus"
  sleep 0.3
  xdotool type --delay 5 "$1"
  xdotool key Return
  wait_gone "$open" "$UI_TIMEOUT" || fail "the file-open box did not close on Return"
  deadline=$((SECONDS + UI_TIMEOUT))
  while [[ $(xdotool search --onlyvisible --pid "$APP" 2>/dev/null) != "$DIALOG" ]]; do
    ((SECONDS < deadline)) || fail "a window stayed up after the file-open box closed"
    sleep 0.1
  done
  wait_active "$DIALOG" "$UI_TIMEOUT" || fail "the dialog did not get the keyboard focus back"
  sleep 0.3
  xdotool key shift+Tab shift+Tab shift+Tab shift+Tab
}

# Checks that each photograph named has its four FITS files below $1 with
# the size of a WIDTH x HEIGHT image.
fits_size() { echo $(((($1 * $2 * 2 + 2879) / 2880 + 1) * 2880)); }
check_converted() {
  local root=$1 base channel file size expected
  shift
  expected=$(fits_size "$WIDTH" "$HEIGHT")
  for base in "$@"; do
    for channel in L R G B; do
      file=$root/$channel/${channel}_F_$base.fit
      [[ -f $file ]] || fail "$file was not written"
      size=$(stat -c %s "$file")
      ((size == expected)) || fail "$file holds $size bytes, not $expected"
    done
  done
}

# Checks that every photograph of folder $1 has all four files or none, each
# whole, and that nothing else lies in the output tree; prints how many
# photographs were converted.
check_all_or_none() {
  local photos=$1 expected count=0 jpg base n channel file
  expected=$(fits_size "$WIDTH" "$HEIGHT")
  for jpg in "$photos"/*.jpg; do
    base=$(basename "$jpg" .jpg)
    n=0
    for channel in L R G B; do
      file=$photos/FITS/$channel/${channel}_F_$base.fit
      [[ -f $file ]] || continue
      n=$((n + 1))
      (($(stat -c %s "$file") == expected)) || fail "$file was left half-written"
    done
    ((n == 0 || n == 4)) || fail "$base has $n of its four FITS files"
    ((n == 4)) && count=$((count + 1))
  done
  n=$(find "$photos/FITS" -type f | wc -l)
  ((n == 4 * count)) || fail "the output tree holds files of no photograph: $(find "$photos/FITS" -type f)"
  echo "$count"
}

# --- The X server and the window manager --------------------------------------
# Fails with $1 and what the program whose output is in file $2 printed.
fail_with_log() {
  fail "$1; $(basename "$2") holds:
$(sed 's/^/    /' "$2")"
}

# Starts Xvfb, its screen kept in folder $1, with openbox; sets DISPLAY, FB
# and XVFB, the server's process. Each step is waited for up to
# SERVER_TIMEOUT seconds, and a step that does not come fails with what the
# server, xprop or openbox said.
start_x_server() {
  local name deadline said status
  FB=$1
  name=$(basename "$FB")
  mkdir -p "$FB"
  rm -f "$WORK/display"
  # -noreset: by default the server resets when its last client goes, and
  # during that reset it refuses connections, so a client that comes just
  # after another leaves (openbox after xprop) finds no display.
  Xvfb -displayfd 3 -screen 0 "${SCREEN_W}x${SCREEN_H}x24" -fbdir "$FB" -nolisten tcp -noreset \
    3>"$WORK/display" 2>"$WORK/xvfb-$name.log" &
  XVFB=$!
  STARTED+=("$XVFB")
  deadline=$((SECONDS + SERVER_TIMEOUT))
  until [[ -s $WORK/display ]]; do
    kill -0 "$XVFB" 2>/dev/null || fail_with_log "Xvfb ended before it named its display" "$WORK/xvfb-$name.log"
    ((SECONDS < deadline)) ||
      fail_with_log "Xvfb named no display in $SERVER_TIMEOUT s" "$WORK/xvfb-$name.log"
    sleep 0.1
  done
  export DISPLAY=:$(head -n 1 "$WORK/display")
  # The server may name its display a moment before it takes connections.
  until said=$(xprop -root 2>&1 >/dev/null); do
    kill -0 "$XVFB" 2>/dev/null ||
      fail_with_log "Xvfb on $DISPLAY ended before it took connections" "$WORK/xvfb-$name.log"
    ((SECONDS < deadline)) || fail_with_log "Xvfb on $DISPLAY took no connection in \
$SERVER_TIMEOUT s; xprop said: $said" "$WORK/xvfb-$name.log"
    sleep 0.1
  done
  # Should openbox still fail to open the display while the server runs, it
  # is started again, up to three times in all.
  local attempt=1
  openbox >"$WORK/openbox-$name.log" 2>&1 &
  OPENBOX=$!
  STARTED+=("$OPENBOX")
  deadline=$((SECONDS + SERVER_TIMEOUT))
  until said=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>&1) && [[ $said == *'window id'* ]]; do
    if ! kill -0 "$OPENBOX" 2>/dev/null; then
      status=0
      wait "$OPENBOX" || status=$?
      if ((attempt < 3)) && kill -0 "$XVFB" 2>/dev/null; then
        note "openbox ended with status $status on $DISPLAY: $(head -c 300 "$WORK/openbox-$name.log"); started again"
        attempt=$((attempt + 1))
        sleep 1
        openbox >"$WORK/openbox-$name.log" 2>&1 &
        OPENBOX=$!
        STARTED+=("$OPENBOX")
        continue
      fi
      fail_with_log "openbox ended with status $status before it managed the screen of $DISPLAY" \
        "$WORK/openbox-$name.log"
    fi
    ((SECONDS < deadline)) || fail_with_log "openbox did not manage the screen of $DISPLAY in \
$SERVER_TIMEOUT s; xprop said: $said" "$WORK/openbox-$name.log"
    sleep 0.1
  done
  xdotool mousemove $((SCREEN_W - 1)) $((SCREEN_H - 1))  # the pointer out of the pictures
  note "Xvfb on $DISPLAY with openbox"
}

mkdir -p "$WORK/home" "$WORK/runtime" "$WORK/bin"
# The desktop's opener of files and folders: records what it is asked to open.
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/opened"\n' "$WORK" >"$WORK/bin/xdg-open"
chmod +x "$WORK/bin/xdg-open"
chmod 700 "$WORK/runtime"
start_x_server "$WORK/fb"

export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_RUNTIME_DIR=$WORK/runtime
export QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME= LC_ALL=C.UTF-8
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR
if [[ -n ${ASAN_OPTIONS:-} ]]; then
  # In a sanitizer build: libxkbcommon-x11 hands strndup a keymap name that
  # is not NUL-terminated, as strndup allows, and strict string checks stop
  # the program at once when Qt connects to the X server.
  export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
  # Memory that system libraries (D-Bus, which Qt's X11 support loads) keep
  # to the end would count as leaks.
  export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "$0")" && pwd)/system_library_leaks.supp"
fi

# --- 1. Bad files among large photographs, each box dismissed with Return ------
PHOTOS=$WORK/M31
mkdir -p "$PHOTOS/FITS/R/R_F_d.fit"
echo "keeps the folder that stands where d's red channel file would go" \
  >"$PHOTOS/FITS/R/R_F_d.fit/keep"
"$MAKE_PHOTOS" "$WIDTH" "$HEIGHT" "$PHOTOS/photo_0001.jpg" "$PHOTOS/photo_0002.jpg" \
  "$PHOTOS/c.jpg@40" "$PHOTOS/d.jpg" || fail "could not make the photographs"
convert -size 64x48 gradient:navy-orange "png:$PHOTOS/b.jpg"
note "case 1: $(ls "$PHOTOS" | tr '\n' ' ')(${WIDTH} x ${HEIGHT})"

start_dialog "$PHOTOS"
wait_active "$DIALOG" "$UI_TIMEOUT" || fail "the dialog does not have the keyboard focus"
check_hints "$DIALOG" "the dialog"
pick_first_image photo_0001.jpg
read_until screen-dialog "$DIALOG" 'Orvane V 1.0' photo_0001.jpg FITS ||
  fail "the dialog does not show the picked image and the FITS path; OCR read: $TEXT"
cut_window "$SHOTS/screen-dialog.png" "$SHOTS/dialog.png" "$DIALOG"
xdotool key Return  # OK
wait_window Converting "$UI_TIMEOUT" >/dev/null || fail "OK did not start a run"

declare -A KNOWN=(["$DIALOG"]=dialog)
BOXES=()
deadline=$((SECONDS + RUN_TIMEOUT))
while kill -0 "$APP" 2>/dev/null; do
  ((SECONDS < deadline)) || fail "the run hangs: still running after $RUN_TIMEOUT s"
  for id in $(xdotool search --onlyvisible --pid "$APP" 2>/dev/null || true); do
    [[ -n ${KNOWN[$id]:-} ]] && continue
    name=$(xdotool getwindowname "$id" 2>/dev/null) || continue
    case $name in
      Converting)
        KNOWN[$id]=progress
        check_hints "$id" "the progress window"
        ;;
      'JPEG Fatal Error') file=b.jpg ;;
      'JPEG Error') file=c.jpg ;;
      Fail) file=d.jpg ;;
      orvane)
        KNOWN[$id]=summary
        ((${#BOXES[@]} == 3)) || fail "the summary box came after ${#BOXES[@]} of the 3 boxes"
        wait_top "$id" "$UI_TIMEOUT" || fail "the summary box is not the top window"
        wait_active "$id" "$UI_TIMEOUT" || fail "the summary box does not have the keyboard focus"
        check_hints "$id" "the summary box"
        # The line is longer than the box is wide: it wraps after "$WORK/".
        read_until screen-summary "$id" orvane "Converted 2 of 5 JPEG files (1 incomplete, 2 not \
converted), 15 FITS files written to $WORK/" "M31/FITS" ||
          fail "the summary box does not say what the run did and where; OCR read: $TEXT"
        cut_window "$SHOTS/screen-summary.png" "$SHOTS/summary.png" "$id"
        note "the summary box names $PHOTOS/FITS; Open Folder chosen (Tab, Space)"
        xdotool key Tab space
        wait_gone "$id" "$UI_TIMEOUT" || fail "the summary box did not close on Open Folder"
        ;;
      *) fail "a window '$name' came up, which no file of the run explains" ;;
    esac
    [[ -n ${KNOWN[$id]:-} ]] && continue
    KNOWN[$id]=box
    n=$((${#BOXES[@]} + 1))
    wait_top "$id" "$UI_TIMEOUT" || fail "box '$name' is not the top window"
    wait_active "$id" "$UI_TIMEOUT" || fail "box '$name' does not have the keyboard focus"
    check_hints "$id" "box '$name'"
    read_until "screen-box-$n" "$id" "$name" "File: $file" "M31/$file" ||
      fail "box '$name' does not show its caption whole and $file with its path where it stands; OCR read: $TEXT"
    cut_window "$SHOTS/screen-box-$n.png" "$SHOTS/box-$n-${name// /-}.png" "$id"
    note "box $n: '$name' about $file, on top and active; dismissed with Return"
    xdotool key Return
    wait_gone "$id" "$UI_TIMEOUT" || fail "box '$name' did not close on Return"
    BOXES+=("$name: $file")
  done
  sleep 0.1
done
wait_end "$UI_TIMEOUT" || fail "the program did not end"
((STATUS == 0)) || fail "the program ended with status $STATUS"
[[ " ${KNOWN[*]} " == *" progress "* ]] || fail "no progress window was seen"
[[ " ${KNOWN[*]} " == *" summary "* ]] || fail "no summary box was seen"
[[ $(cat "$WORK/opened" 2>/dev/null) == "file://$PHOTOS/FITS" ]] ||
  fail "Open Folder handed the desktop '$(cat "$WORK/opened" 2>/dev/null)', not file://$PHOTOS/FITS"
got=$(printf '%s\n' "${BOXES[@]}" | sort | tr '\n' ';')
want=$(printf '%s\n' 'Fail: d.jpg' 'JPEG Error: c.jpg' 'JPEG Fatal Error: b.jpg' | sort | tr '\n' ';')
[[ $got == "$want" ]] || fail "the boxes were '$got', not '$want'"
check_converted "$PHOTOS/FITS" photo_0001 photo_0002 c
for file in L/L_F_d.fit G/G_F_d.fit B/B_F_d.fit; do
  [[ -f $PHOTOS/FITS/$file ]] || fail "d's $file was not written"
  (($(stat -c %s "$PHOTOS/FITS/$file") == $(fits_size "$WIDTH" "$HEIGHT"))) ||
    fail "d's $file is not whole"
done
[[ -d $PHOTOS/FITS/R/R_F_d.fit ]] || fail "the folder in the place of d's red file is gone"
[[ -z $(find "$PHOTOS/FITS" -name '*_b.fit') ]] || fail "b.jpg, a PNG file, got FITS files"
note "case 1 passed: three boxes, the summary, the FITS folder opened, photo_0001, photo_0002 and c converted"
rm -rf "$PHOTOS/FITS"

# --- 2. SIGTERM while the progress window shows a run ---------------------------
# Two dozen photographs, so that the run lasts some seconds after the shot
# even on a fast machine.
GOOD=$WORK/good
COUNT=24
mkdir -p "$GOOD"
for i in $(seq "$COUNT"); do ln "$PHOTOS/photo_0001.jpg" "$GOOD/$(printf 'img_%04d.jpg' "$i")"; done
start_dialog "$GOOD" "case 2"
pick_first_image img_0001.jpg
xdotool key Return
PROGRESS=$(wait_window Converting "$UI_TIMEOUT") || fail "no progress window came up (case 2)"
sleep 0.6
read -r x y w h < <(frame_rect "$PROGRESS")
shot screen-progress
# On a machine with many processors every photograph may be done by now:
# once the summary box is up (it comes over the progress window), the shot
# may show it, and the run is not signalled. Case 3 sends SIGTERM into a run
# that a box holds in any case.
signalled=0
if xdotool search --all --onlyvisible --pid "$APP" --name '^Converting$' >/dev/null 2>&1 &&
   ! xdotool search --all --onlyvisible --pid "$APP" --name '^orvane$' >/dev/null 2>&1; then
  kill -TERM "$APP"
  signalled=1
fi
convert "$SHOTS/screen-progress.png" -crop "${w}x${h}+${x}+${y}" +repage "$SHOTS/progress.png"
if ((!signalled)); then
  SUMMARY=$(wait_window orvane "$RUN_TIMEOUT") || fail "no summary box came after the run (case 2)"
  wait_active "$SUMMARY" "$UI_TIMEOUT" || fail "the summary box does not have the keyboard focus (case 2)"
  xdotool key Return
fi
wait_end "$RUN_TIMEOUT" || fail "the program did not end after SIGTERM during a run"
((STATUS == 0)) || fail "the program ended with status $STATUS after SIGTERM during a run"
converted=$(check_all_or_none "$GOOD")
if ((signalled)); then
  convert "$SHOTS/progress.png" -colorspace Gray -resize 300% "$WORK/ocr.png"
  text=$(tesseract "$WORK/ocr.png" - --psm 6 2>/dev/null || true)
  grep -qE "Converting file [0-9]+ of $COUNT" <<<"$text" && grep -qE 'img_00[0-9]{2}\.jpg' <<<"$text" ||
    fail "the progress window did not show the file being converted; OCR read: $text"
  note "case 2 passed: SIGTERM during a run; $converted of $COUNT photographs converted, none in part"
else
  ((converted == COUNT)) || fail "the run ended by itself with $converted of $COUNT photographs converted"
  note "case 2 passed without SIGTERM: the run was over first; all $COUNT photographs converted"
fi
rm -rf "$GOOD"

# --- 3. SIGTERM while a box holds the run ---------------------------------------
HELD=$WORK/held
mkdir -p "$HELD"
cp "$PHOTOS/b.jpg" "$HELD/b.jpg"
for i in 1 2 3; do ln "$PHOTOS/photo_0001.jpg" "$HELD/img_000$i.jpg"; done
start_dialog "$HELD" "case 3"
pick_first_image img_0001.jpg
xdotool key Return
wait_window Converting "$UI_TIMEOUT" >/dev/null || fail "OK did not start a run (case 3)"
BOX=$(wait_window 'JPEG Fatal Error' "$RUN_TIMEOUT") ||
  fail "no box came up for b.jpg (case 3); $(wait_end 1 && echo "the program ended with status $STATUS")"
wait_active "$BOX" "$UI_TIMEOUT" || fail "the box about b.jpg does not have the keyboard focus (case 3)"
kill -TERM "$APP"
wait_gone "$BOX" "$UI_TIMEOUT" || fail "the box did not close after SIGTERM"
wait_end "$RUN_TIMEOUT" || fail "the program did not end after SIGTERM with a box up"
((STATUS == 0)) || fail "the program ended with status $STATUS after SIGTERM with a box up"
converted=$(check_all_or_none "$HELD")
note "case 3 passed: SIGTERM closed the box and ended the program; $converted of 3 photographs converted"

# --- 4. SIGTERM while the dialog waits with its About box open --------------------
start_dialog "$HOME" "case 4"
wait_active "$DIALOG" "$UI_TIMEOUT" || fail "the dialog does not have the keyboard focus (case 4)"
xdotool key Tab Tab Tab Tab Tab Tab Tab space  # button A, eighth in tab order
ABOUT=$(wait_window 'About Orvane' "$UI_TIMEOUT") || fail "button A opened no About box"
wait_active "$ABOUT" "$UI_TIMEOUT" || fail "the About box does not have the keyboard focus"
read_until screen-about "$ABOUT" 'About Orvane' 'See Copyrights' ||
  fail "the About box does not read as such; OCR read: $TEXT"
check_hints "$ABOUT" "the About box"
kill -TERM "$APP"
wait_end "$UI_TIMEOUT" || fail "the program did not end after SIGTERM with the About box open"
((STATUS == 0)) || fail "the program ended with status $STATUS after SIGTERM while idle"
note "case 4 passed: SIGTERM ended the waiting program"

# --- 5. A pick, then another night's photograph typed into the image field -----
NIGHT_A=$WORK/night_a
NIGHT_B=$WORK/night_b
mkdir -p "$NIGHT_A" "$NIGHT_B"
ln "$PHOTOS/photo_0001.jpg" "$NIGHT_A/a_0001.jpg"
for i in 1 2; do ln "$PHOTOS/photo_0001.jpg" "$NIGHT_B/b_000$i.jpg"; done
start_dialog "$NIGHT_A" "case 5"
pick_first_image a_0001.jpg
xdotool key Tab Tab ctrl+a  # the image field, third in tab order, all of it
xdotool type --delay 5 "$NIGHT_B/b_0001.jpg"
sleep 0.3
shot screen-typed  # for a person to look at: OCR reads the end of a long path poorly
xdotool key Return  # OK, the default button
SUMMARY=$(wait_window orvane "$RUN_TIMEOUT") || fail "no summary box came after the run (case 5)"
wait_active "$SUMMARY" "$UI_TIMEOUT" || fail "the summary box does not have the keyboard focus (case 5)"
read_until screen-typed-summary "$SUMMARY" 'Converted 2 of 2 JPEG files' ||
  fail "the summary box does not tell of the typed photograph's folder; OCR read: $TEXT"
xdotool key Return
wait_end "$UI_TIMEOUT" || fail "the program did not end after the summary box (case 5)"
((STATUS == 0)) || fail "the program ended with status $STATUS (case 5)"
# The FITS path ./FITS is the picked folder's, where the dialog works.
check_converted "$NIGHT_A/FITS" b_0001 b_0002
n=$(find "$NIGHT_A/FITS" -type f | wc -l)
((n == 8)) || fail "the FITS tree holds $n files, not the 8 of the typed photograph's folder: $(find "$NIGHT_A/FITS" -type f)"
[[ ! -e $NIGHT_B/FITS ]] || fail "a FITS tree was made in the typed photograph's folder"
note "case 5 passed: after the pick in night_a, the typed night_b photographs were converted"
rm -rf "$NIGHT_A" "$NIGHT_B"

# --- 6. The Options box: camera data, an offset, cards; a refused card ------------
OPTS=$WORK/opts
mkdir -p "$OPTS"
"$MAKE_PHOTOS" 600 400 "$OPTS/a.jpg" "$OPTS/b.jpg" "$OPTS/c.jpg" || fail "could not make the photographs (case 6)"
exiftool -q -q -overwrite_original -Make=Canon '-Model=Canon EOS 600D' \
  '-DateTimeOriginal=2024:03:09 22:14:05' -ExposureTime=1/4000 -ISO=1600 -FocalLength=50 \
  "$OPTS/a.jpg" "$OPTS/b.jpg" "$OPTS/c.jpg" || fail "exiftool could not write the photographs' EXIF data"
mv "$OPTS/c.jpg" "$WORK/c.jpg"  # for case 8
SETTINGS=$XDG_CONFIG_HOME/orvane/orvane.ini
VERSION=$("$ORVANE_CONVERT" --version | sed -n 's/^orvane-convert //p')

# Prints the header cards of FITS file $1 that tell of the photograph and the
# cards of the Options box, as astropy reads them: KEY=VALUE a line.
header_of() {
  /usr/bin/python3 - "$1" <<'PY'
import sys
from astropy.io import fits
header = fits.getheader(sys.argv[1])
for key in ("BITPIX", "DATE-OBS", "EXPTIME", "EXPOSURE", "ISOSPEED", "INSTRUME", "FOCALLEN",
            "TELESCOP", "OBJECT", "OBSERVER"):
    if key in header:
        print(f"{key}={header[key]}")
for text in header.get("HISTORY", []):
    print(f"HISTORY={text}")
PY
}
WITH_OPTIONS="BITPIX=16
DATE-OBS=2024-03-09T21:14:05
EXPTIME=0.00025
EXPOSURE=0.00025
ISOSPEED=1600
INSTRUME=Canon EOS 600D
FOCALLEN=50.0
TELESCOP=150/750 Newtonian
OBJECT=M 31's core
HISTORY=Converted from a.jpg by orvane $VERSION"

# Waits for the summary box after OK, checks that it reads texts "$@" and
# takes shot SHOTS/$1.png, then closes it with Return and waits for the
# program to end.
summary_reads() {
  local name=$1 summary
  shift
  summary=$(wait_window orvane "$RUN_TIMEOUT") || fail "no summary box came after the run ($name)"
  wait_active "$summary" "$UI_TIMEOUT" || fail "the summary box does not have the keyboard focus ($name)"
  read_until "screen-$name" "$summary" "$@" ||
    fail "the summary box does not read '$*' ($name); OCR read: $TEXT"
  cut_window "$SHOTS/screen-$name.png" "$SHOTS/$name.png" "$summary"
  xdotool key Return
  wait_end "$UI_TIMEOUT" || fail "the program did not end after the summary box ($name)"
  ((STATUS == 0)) || fail "the program ended with status $STATUS ($name)"
}

# With the dialog active: Alt+O opens the Options box, which must take the
# keyboard focus; sets OPTIONS. $1 names the case in the failure messages.
open_options() {
  xdotool key alt+o
  OPTIONS=$(wait_window Options "$UI_TIMEOUT") || fail "Alt+O opened no Options box ($1)"
  wait_active "$OPTIONS" "$UI_TIMEOUT" || fail "the Options box does not have the keyboard focus ($1)"
}

start_dialog "$OPTS" "case 6"
pick_first_image a.jpg
open_options "case 6"
check_hints "$OPTIONS" "the Options box"
read_until screen-options-off "$OPTIONS" Options 'data from each photo' 'header cards, one KEY=VALUE' \
  'photos whose FITS files are up to date' 'samples (half the size; values unchanged)' ||
  fail "the Options box does not read as it should; OCR read: $TEXT"
# The keyboard starts on camera data, and Space switches it at once, which
# enables the offset field. (A mnemonic clicks its check box as a mouse
# does, a tenth of a second later: on a loaded machine, keys sent meanwhile
# would find the offset field still disabled.)
xdotool key space
xdotool key alt+u
xdotool type --delay 5 '+01:00'
xdotool key alt+h
xdotool type --delay 5 'TELESCOP=150/750 Newtonian'
xdotool key Return
xdotool type --delay 5 "OBJECT=M 31's core"
xdotool key Return
xdotool type --delay 5 'NAXIS=3'
xdotool key Return
xdotool type --delay 5 'EXPTIME=30'
xdotool key Tab Return  # out of the cards field, then OK
BOX=$(wait_window orvane "$UI_TIMEOUT") || fail "OK with refused cards brought no box"
wait_top "$BOX" "$UI_TIMEOUT" || fail "the box about the refused cards is not the top window"
wait_active "$BOX" "$UI_TIMEOUT" || fail "the box about the refused cards does not have the keyboard focus"
check_on_screen "$BOX" "the box about the refused cards"
# Both refusals, in the dialog's own words: its check box, not an option of
# the command line.
read_until screen-options-refused "$BOX" 'Line 3:' 'NAXIS is written into every FITS file by Orvane' \
  'Line 4:' 'EXPTIME is written from each photo' 'Camera data from each photo' ||
  fail "the box does not name the refused cards in the dialog's words; OCR read: $TEXT"
[[ $TEXT != *camera-data* && $TEXT != *orvane-convert* ]] ||
  fail "the box names the command line; OCR read: $TEXT"
cut_window "$SHOTS/screen-options-refused.png" "$SHOTS/options-refused.png" "$OPTIONS"
xdotool key Return
wait_gone "$BOX" "$UI_TIMEOUT" || fail "the box about the refused cards did not close on Return"
wait_active "$OPTIONS" "$UI_TIMEOUT" || fail "the Options box did not stay, with the keyboard focus, after the box"
# The first refused line is selected: BackSpace takes it; then the last line.
xdotool key BackSpace ctrl+End shift+Home BackSpace
read_until screen-options "$OPTIONS" '+01:00' 'TELESCOP=150/750 Newtonian' "OBJECT=M 31's core" ||
  fail "the Options box does not show the offset and the two cards; OCR read: $TEXT"
[[ $TEXT != *NAXIS* && $TEXT != *EXPTIME* ]] ||
  fail "the refused lines were not taken: the first was not selected; OCR read: $TEXT"
cut_window "$SHOTS/screen-options.png" "$SHOTS/options.png" "$OPTIONS"
xdotool key Tab Return
wait_gone "$OPTIONS" "$UI_TIMEOUT" || fail "Tab and Return did not close the Options box with OK"
# Only what was changed in the box is written.
settings_become "[Options]
cameraData=true
utcOffset=+01:00

[Cards]
TELESCOP=150/750 Newtonian
OBJECT=M 31's core" || fail "the settings file holds: $(cat "$SETTINGS" 2>/dev/null)"
wait_active "$DIALOG" "$UI_TIMEOUT" || fail "the dialog did not get the keyboard focus back after the Options box"
xdotool key Return  # OK
summary_reads summary-options 'Converted 2 of 2 JPEG files (0 not converted), 8 FITS files written to'
[[ $(header_of "$OPTS/FITS/L/L_F_a.fit") == "$WITH_OPTIONS" ]] ||
  fail "the FITS header of a.jpg reads: $(header_of "$OPTS/FITS/L/L_F_a.fit")"
note "case 6 passed: Alt+O, camera data, +01:00, two cards kept; a refused card named over the box; the header read back"

# --- 7. A second start converts again with the options kept ----------------------
# A card added to the file by hand, with ';', ',' and quotes in its value.
rm -rf "$OPTS/FITS"
echo 'OBSERVER=A. Person; Kassel, "Sternwarte"' >>"$SETTINGS"
start_dialog "$OPTS" "case 7"
pick_first_image a.jpg
xdotool key Return
summary_reads summary-kept 'Converted 2 of 2 JPEG files (0 not converted), 8 FITS files written to'
[[ $(header_of "$OPTS/FITS/L/L_F_a.fit") == "${WITH_OPTIONS%%HISTORY=*}OBSERVER=A. Person; Kassel, \"Sternwarte\"
HISTORY=${WITH_OPTIONS#*HISTORY=}" ]] ||
  fail "the options kept were not used by the next start: $(header_of "$OPTS/FITS/L/L_F_a.fit")"
note "case 7 passed: the next start wrote the camera data and the cards without the box, the card added by hand whole"

# --- 8. Update runs: photographs up to date left alone; the offset removed, ----
# every file is stale and is written again without DATE-OBS.
mv "$WORK/c.jpg" "$OPTS/c.jpg"
start_dialog "$OPTS" "case 8"
pick_first_image a.jpg
open_options "case 8"
# The cards field, Tab out of it to "skip photos...", Space: on; Return: OK.
xdotool key alt+h Tab space Return
wait_gone "$OPTIONS" "$UI_TIMEOUT" || fail "Return did not close the Options box (case 8)"
wait_active "$DIALOG" "$UI_TIMEOUT" || fail "the dialog did not get the keyboard focus back (case 8)"
xdotool key Return
summary_reads summary-update 'Converted 1 of 3 JPEG files (2 up to date), 4 FITS files written to'
header=$(header_of "$OPTS/FITS/L/L_F_c.fit")
[[ $'\n'$header$'\n' == *$'\nDATE-OBS='* ]] || fail "c.jpg got no DATE-OBS with the offset: $header"
start_dialog "$OPTS" "case 8, without the offset"
pick_first_image a.jpg
open_options "case 8, without the offset"
xdotool key alt+u ctrl+a BackSpace Return  # Return in the offset field: OK
wait_gone "$OPTIONS" "$UI_TIMEOUT" || fail "Return in the offset field did not close the Options box"
wait_active "$DIALOG" "$UI_TIMEOUT" || fail "the dialog did not get the keyboard focus back (case 8)"
xdotool key Return
summary_reads summary-update-stale 'Converted 3 of 3 JPEG files (0 up to date), 12 FITS files written to' \
  '3 photos have no DATE-OBS' 'Options...'
header=$(header_of "$OPTS/FITS/L/L_F_c.fit")
[[ $'\n'$header$'\n' != *$'\nDATE-OBS='* ]] || fail "c.jpg kept a DATE-OBS without an offset: $header"
[[ $'\n'$header$'\n' == *$'\nISOSPEED=1600\n'* ]] || fail "c.jpg got no camera data: $header"
note "case 8 passed: an update run left 2 photographs alone; without the offset all 3 were stale and told of"

# --- 9. Every option off: the command line's files --------------------------------
rm -rf "$OPTS/FITS"
start_dialog "$OPTS" "case 9"
pick_first_image a.jpg
open_options "case 9"
xdotool key space           # camera data off: the keyboard starts there
xdotool key alt+h Tab space  # "skip photos..." off
xdotool key alt+h ctrl+a Delete Tab Return
wait_gone "$OPTIONS" "$UI_TIMEOUT" || fail "the Options box did not close (case 9)"
wait_active "$DIALOG" "$UI_TIMEOUT" || fail "the dialog did not get the keyboard focus back (case 9)"
xdotool key Return
summary_reads summary-off 'Converted 3 of 3 JPEG files (0 not converted), 12 FITS files written to'
"$ORVANE_CONVERT" -q -o "$WORK/reference" "$OPTS" || fail "orvane-convert failed (case 9)"
for file in "$WORK"/reference/?/*.fit; do
  cmp "$file" "$OPTS/FITS/${file#"$WORK/reference/"}" || fail "the dialog's ${file##*/} is not orvane-convert's"
done
(($(find "$OPTS/FITS" -type f | wc -l) == 12)) || fail "the dialog wrote other files: $(find "$OPTS/FITS" -type f)"
note "case 9 passed: with every option off the 12 files are byte for byte those of orvane-convert"

# --- 10. A FITS path that is a file: one box, nothing written ---------------------
rm -rf "$OPTS/FITS" "$XDG_CONFIG_HOME/orvane"
echo "a file where the FITS folder would go" >"$WORK/blocker"
start_dialog "$OPTS" "case 10"
pick_first_image a.jpg
xdotool key Tab Tab Tab ctrl+a  # the FITS path, fourth in tab order
xdotool type --delay 5 "$WORK/blocker"
xdotool key Return
BOX=$(wait_window orvane "$UI_TIMEOUT") || fail "OK with a FITS path that is a file brought no box"
wait_active "$BOX" "$UI_TIMEOUT" || fail "the box about the FITS path does not have the keyboard focus"
read_until screen-unwritable "$BOX" 'Please check the image file and the output folder' \
  'blocker/L: Not a directory' || fail "the box does not say why the folder cannot be made; OCR read: $TEXT"
xdotool key Return
wait_gone "$BOX" "$UI_TIMEOUT" || fail "the box about the FITS path did not close on Return"
sleep 1
windows=$(list_windows)
[[ $windows == "$DIALOG Orvane V 1.0" ]] || fail "after the one box, the windows are: $windows"
[[ -f $WORK/blocker && ! -e $OPTS/FITS ]] || fail "something was written for a FITS path that is a file"
wait_active "$DIALOG" "$UI_TIMEOUT" || fail "the dialog did not get the keyboard focus back (case 10)"
xdotool key Escape
wait_end "$UI_TIMEOUT" || fail "the program did not end on Escape (case 10)"
note "case 10 passed: one box named $WORK/blocker/L and its reason; no run, nothing written"

# --- 11. Options kept that cannot be used -----------------------------------------
# Turns the mouse wheel over the middle of window $1 down by $2 steps, then
# takes the pointer out of the pictures again.
scroll_down() {
  local x y w h
  read -r x y w h < <(frame_rect "$1")
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click --repeat "$2" --delay 20 5
  xdotool mousemove $((SCREEN_W - 1)) $((SCREEN_H - 1))
}

# Reads box $1 as read_until does ($2 names the screenshot), the texts before
# "--then-scrolled" as it comes, those after it once the text has been
# scrolled to its end with the mouse wheel; fails with $3 and what OCR read.
box_reads() {
  local box=$1 name=$2 why=$3 arg scrolled=0
  local before=() after=()
  shift 3
  for arg; do
    if [[ $arg == --then-scrolled ]]; then scrolled=1
    elif ((scrolled)); then after+=("$arg")
    else before+=("$arg")
    fi
  done
  read_until "screen-$name" "$box" "${before[@]}" || fail "$why; OCR read: $TEXT"
  cut_window "$SHOTS/screen-$name.png" "$SHOTS/$name.png" "$box"
  ((scrolled)) || return 0
  scroll_down "$box" 150
  read_until "screen-$name-end" "$box" "${after[@]}" || fail "$why, scrolled to its end; OCR read: $TEXT"
  cut_window "$SHOTS/screen-$name-end.png" "$SHOTS/$name-end.png" "$box"
}

# Starts the dialog in the photographs' folder, picks a.jpg and presses OK
# with the settings file as it stands: one box must come, on the screen, read
# "${@:2}" (as box_reads) and close on Return, and the dialog must stay
# without converting. $1 names the case and the screenshot.
kept_box_reads() {
  local name=$1 box
  shift
  start_dialog "$OPTS" "case 11, $name"
  pick_first_image a.jpg
  xdotool key Return
  box=$(wait_window orvane "$UI_TIMEOUT") || fail "OK with options kept that cannot be used brought no box ($name)"
  wait_active "$box" "$UI_TIMEOUT" || fail "the box about the options kept does not have the keyboard focus ($name)"
  check_on_screen "$box" "the box about the options kept ($name)"
  box_reads "$box" "$name" "the box about the options kept does not read as it should ($name)" \
    'cannot be used' "$@"
  xdotool key Return
  wait_gone "$box" "$UI_TIMEOUT" || fail "the box about the options kept did not close on Return ($name)"
  wait_active "$DIALOG" "$UI_TIMEOUT" || fail "the dialog did not get the keyboard focus back ($name)"
  [[ ! -e $OPTS/FITS ]] || fail "options kept that cannot be used started a run ($name)"
}
rm -rf "$OPTS/FITS"
mkdir -p "$XDG_CONFIG_HOME/orvane"
# A card of 3000 characters, written by hand: the box about it, and then the
# Options box's refusal of it, stay on the screen, OK with them.
LONG_CARD="OBJECT=$(printf 'x%.0s' $(seq 3000))"
printf '[Cards]\n%s\n' "$LONG_CARD" >"$SETTINGS"
kept_box_reads kept-long-card 'Line 2:' 'OBJECT' --then-scrolled 'a FITS string holds at most 68' \
  'Nothing was converted'
open_options "case 11"
xdotool key Return  # OK: the card is refused again, over the Options box
BOX=$(wait_window orvane "$UI_TIMEOUT") || fail "OK of the Options box with the long card brought no box"
wait_active "$BOX" "$UI_TIMEOUT" || fail "the box about the long card does not have the keyboard focus"
check_on_screen "$BOX" "the Options box's refusal of the long card"
box_reads "$BOX" options-long-card "the refusal of the long card does not read as it should" \
  'Line 1:' 'OBJECT' --then-scrolled 'a FITS string holds at most 68'
xdotool key Return
wait_gone "$BOX" "$UI_TIMEOUT" || fail "the box about the long card did not close on Return"
wait_active "$OPTIONS" "$UI_TIMEOUT" || fail "the Options box did not stay after the box about the long card"
xdotool key BackSpace Tab Return  # the selected card goes; OK
wait_gone "$OPTIONS" "$UI_TIMEOUT" || fail "the Options box did not close once the long card was gone"
wait_active "$DIALOG" "$UI_TIMEOUT" || fail "the dialog did not get the keyboard focus back (case 11)"
xdotool key Escape
wait_end "$UI_TIMEOUT" || fail "the program did not end on Escape (case 11)"
[[ -z $(cat "$SETTINGS") ]] || fail "the long card was not taken out of the settings file: $(head -c 300 "$SETTINGS")"
# A file of no settings (an image): named, not read as the defaults.
cp "$PHOTOS/b.jpg" "$SETTINGS"
kept_box_reads kept-image 'The file holds no settings: it is not UTF-8 text' 'Nothing was converted'
xdotool key Escape
wait_end "$UI_TIMEOUT" || fail "the program did not end on Escape (case 11, image)"
# Several faults: each named on its line.
printf '[Options]\nupdate=maybe\nbitpix=12\nutcOfset=+01:00\n' >"$SETTINGS"
kept_box_reads kept-faults 'Line 2: update=maybe' 'Line 3: bitpix=12' 'Line 4: utcOfset is no option' \
  'Nothing was converted'
xdotool key Escape
wait_end "$UI_TIMEOUT" || fail "the program did not end on Escape (case 11, faults)"
note "case 11 passed: a card of 3000 characters, an image and three faults in the settings file named in boxes on the screen; nothing converted"

# --- 12. Two dialogs at once: neither wipes the other's options -------------------
rm -f "$SETTINGS"
start_dialog "$OPTS" "case 12, first"
FIRST=$APP
FIRST_DIALOG=$DIALOG
start_dialog "$OPTS" "case 12, second"
SECOND=$APP
SECOND_DIALOG=$DIALOG
# Brings the dialog of program $1, window $2, to the front with the keyboard.
use_dialog() {
  APP=$1
  DIALOG=$2
  xdotool windowactivate "$DIALOG" 2>/dev/null || true
  wait_active "$DIALOG" "$UI_TIMEOUT" || fail "the dialog $DIALOG could not be brought to the front (case 12)"
}
use_dialog "$FIRST" "$FIRST_DIALOG"
open_options "case 12, first"
xdotool key alt+h
xdotool type --delay 5 'OBJECT=M 42'
xdotool key Tab Return
wait_gone "$OPTIONS" "$UI_TIMEOUT" || fail "the first dialog's Options box did not close (case 12)"
use_dialog "$SECOND" "$SECOND_DIALOG"
open_options "case 12, second"
xdotool key alt+h Tab space Return  # "skip photos..." on, then OK
wait_gone "$OPTIONS" "$UI_TIMEOUT" || fail "the second dialog's Options box did not close (case 12)"
settings_become "[Options]
update=true

[Cards]
OBJECT=M 42" || fail "after OK in two dialogs, the settings file holds: $(cat "$SETTINGS" 2>/dev/null)"
for pair in "$FIRST $FIRST_DIALOG" "$SECOND $SECOND_DIALOG"; do
  use_dialog $pair
  xdotool key Escape
  wait_end "$UI_TIMEOUT" || fail "a dialog did not end on Escape (case 12)"
done
note "case 12 passed: a card saved in one dialog, update in the other; the file holds both"

# --- 13. Options that cannot be saved ----------------------------------------------
rm -rf "$XDG_CONFIG_HOME/orvane"
echo "a file where the settings folder would go" >"$XDG_CONFIG_HOME/orvane"
start_dialog "$OPTS" "case 13"
open_options "case 13"
xdotool key space Return  # camera data on, OK
BOX=$(wait_window orvane "$UI_TIMEOUT") || fail "a save that failed brought no box"
wait_active "$BOX" "$UI_TIMEOUT" || fail "the box about the failed save does not have the keyboard focus"
check_on_screen "$BOX" "the box about the failed save"
read_until screen-not-saved "$BOX" 'could not be saved in' 'orvane: Not a directory' \
  'They hold until the program ends' || fail "the box does not say why the options were not saved; OCR read: $TEXT"
cut_window "$SHOTS/screen-not-saved.png" "$SHOTS/not-saved.png" "$BOX"
xdotool key Return
wait_gone "$BOX" "$UI_TIMEOUT" || fail "the box about the failed save did not close on Return"
wait_active "$DIALOG" "$UI_TIMEOUT" || fail "the dialog did not get the keyboard focus back (case 13)"
xdotool key Escape
wait_end "$UI_TIMEOUT" || fail "the program did not end on Escape (case 13)"
rm -f "$XDG_CONFIG_HOME/orvane"
note "case 13 passed: a file in the place of the settings folder; the box named it and the system's reason"

# --- 14. The X server goes away during a run --------------------------------------
LOST=$WORK/lost
mkdir -p "$LOST"
for i in $(seq "$COUNT"); do ln "$PHOTOS/photo_0001.jpg" "$LOST/$(printf 'img_%04d.jpg' "$i")"; done
start_x_server "$WORK/fb-lost"
start_dialog "$LOST" "case 14"
pick_first_image img_0001.jpg
xdotool key Return
wait_window Converting "$UI_TIMEOUT" >/dev/null || fail "no progress window came up (case 14)"
sleep 0.6
under_way=no
xdotool search --all --onlyvisible --pid "$APP" --name '^orvane$' >/dev/null 2>&1 || under_way=yes
kill "$XVFB"
wait "$XVFB" 2>/dev/null || true
wait_end "$RUN_TIMEOUT" || fail "the program did not end after its X server went away"
((STATUS == 0)) || fail "the program ended with status $STATUS after its X server went away, not as after SIGTERM"
parts=$(find "$LOST" -name '*.part')
[[ -z $parts ]] || fail "temporary files were left: $parts"
converted=$(check_all_or_none "$LOST")
note "case 14 passed: the X server killed during a run (run under way: $under_way); the program ended with status 0, $converted of $COUNT photographs converted, none in part, no temporary file"

# --- 15. Keep watching the folder until Stop -----------------------------------------
WATCH=$WORK/watch
mkdir -p "$WATCH"
ln "$PHOTOS/photo_0001.jpg" "$WATCH/img_0001.jpg"
ln "$PHOTOS/photo_0002.jpg" "$WATCH/img_0002.jpg"
start_x_server "$WORK/fb-watch"
start_dialog "$WATCH" "case 15"
pick_first_image img_0001.jpg
open_options "case 15"
read_until screen-options-watch "$OPTIONS" 'Keep watching the folder for new photos' ||
  fail "the Options box shows no \"Keep watching\" check box; OCR read: $TEXT"
xdotool key alt+k
# The mnemonic clicks the check box a tenth of a second later.
sleep 0.5
xdotool key Return
wait_gone "$OPTIONS" "$UI_TIMEOUT" || fail "Return did not close the Options box (case 15)"
settings_become $'[Options]\nwatch=true' ||
  fail "the settings file does not keep the watch: $(cat "$SETTINGS" 2>&1)"
wait_active "$DIALOG" "$UI_TIMEOUT" || fail "the dialog did not get the keyboard focus back (case 15)"
xdotool key Return  # OK
PROGRESS=$(wait_window Converting "$UI_TIMEOUT") || fail "OK did not start the watch"
# read_until gives up after READ_TIMEOUT; the first pass may take longer.
waiting_reads() {
  local name=$1 deadline=$((SECONDS + RUN_TIMEOUT))
  shift
  until read_until "$name" "$PROGRESS" "$@"; do
    kill -0 "$APP" 2>/dev/null || fail "the program ended during the watch"
    ((SECONDS < deadline)) || fail "the progress window does not read '$*'; OCR read: $TEXT"
  done
  cut_window "$SHOTS/$name.png" "$SHOTS/${name#screen-}.png" "$PROGRESS"
}
waiting_reads screen-watch-waiting 'Waiting for new photos' '2 converted' img_0002.jpg Stop
cp "$PHOTOS/photo_0001.jpg" "$WATCH/.img_0003.jpg"
mv "$WATCH/.img_0003.jpg" "$WATCH/img_0003.jpg"
waiting_reads screen-watch-landed 'Waiting for new photos' '3 converted' img_0003.jpg Stop
wait_active "$PROGRESS" "$UI_TIMEOUT" || fail "the progress window does not have the keyboard focus"
xdotool key space  # Stop, the window's one button
summary_reads summary-watch 'Converted 3 of 3 JPEG files (0 up to date), 12 FITS files written to'
check_converted "$WATCH/FITS" img_0001 img_0002 img_0003
note "case 15 passed: the watch waited with 2 converted, converted the photograph renamed in, and Stop ended it with the summary"

echo "All cases passed; screenshots in $SHOTS"
