#!/usr/bin/env bash
# Tests the Windows installer under Wine: a silent install with the PATH
# entry, the installed programs run from the installation folder alone (no
# DLL from anywhere else), a silent uninstall, and nothing of Orvane left.
#   packaging/windows/install_test.sh SETUP.exe [ARGUMENT...]
# The ARGUMENTs (default --version) are given to both installed programs.
set -euo pipefail
setup="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
shift
[ $# -gt 0 ] || set -- --version
cache="${ORVANE_WIN_CACHE:-/var/cache/orvane/win64}"
export WINEPREFIX="${WINEPREFIX:-$cache/wine}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH
dir="$WINEPREFIX/drive_c/Program Files/Orvane"
link="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Orvane.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvane'
envkey='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
fail() { echo "FAIL: $*" >&2; exit 1; }
path_value() { wine reg query "$envkey" /v Path 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_EXPAND_SZ\s*//p; s/.*REG_SZ\s*//p'; }

[ ! -e "$dir" ] || fail "$dir exists before the install"
path_before=$(path_value)

wine "$setup" /S /PATH=1
wineserver -w
for f in orvane.exe orvane-convert.exe uninstall.exe orvane.ico; do
  [ -f "$dir/$f" ] || fail "not installed: $f"
done
[ -f "$link" ] || fail "no Start-menu entry"
wine reg query "$key" /v UninstallString >/dev/null 2>&1 || fail "no uninstaller in the registry"
path_value | grep -qi 'Program Files\\Orvane' || fail "the folder is not on the PATH"
echo "installed: $(ls "$dir" | wc -l) files and folders, Start-menu entry, uninstall key, PATH entry"

work=$(mktemp -d)
for program in orvane-convert.exe orvane.exe; do
  (cd "$work" && wine "$dir/$program" "$@") > "$work/$program.out" 2>&1 \
    || { cat "$work/$program.out" >&2; fail "$program $* under Wine"; }
  echo "ran $program $*: $(head -n 1 "$work/$program.out" | tr -d '\r')"
done
rm -rf "$work"

wine "$dir/uninstall.exe" /S
wineserver -w
# The uninstaller copies itself to the temporary folder and runs from there.
for i in $(seq 1 20); do [ -e "$dir" ] || break; sleep 1; done
[ ! -e "$dir" ] || fail "left behind: $(ls "$dir")"
[ ! -e "$link" ] || fail "the Start-menu entry is left"
! wine reg query "$key" >/dev/null 2>&1 || fail "the uninstall key is left"
[ "$(path_value)" = "$path_before" ] || fail "PATH is not as before: $(path_value)"
echo "uninstalled: nothing of Orvane left"
