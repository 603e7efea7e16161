#!/usr/bin/env bash
# The arm64 package installed for real: into an arm64 Debian 12 (bookworm)
# system made by debootstrap, whose programs run on this machine through
# qemu-user-static and binfmt_misc. There apt installs the package and what
# it depends on, as on a Raspberry Pi; orvane-convert converts the bundled
# samples (the FITS files checked with fitsverify and, when this machine's
# orvane-convert is given, compared with its files byte for byte); orvane
# starts on Qt's offscreen platform, waits in its event loop with its dialog
# shown and ends on SIGTERM; apt removes the package again.
#   arm64_chroot.sh DEB [HOST_CONVERT]
# Run as root. The system is made once, in ORVANE_ARM64_CHROOT (default
# /var/cache/orvane/arm64-chroot), and kept for the next run.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/setup.sh"

deb=$(realpath "${1:?usage: arm64_chroot.sh DEB [HOST_CONVERT]}")
host_convert=${2:-}
root=${ORVANE_ARM64_CHROOT:-/var/cache/orvane/arm64-chroot}
samples=$ORVANE_ROOT/samples
started=$SECONDS

if [ "$(id -u)" -ne 0 ]; then
  echo "arm64_chroot.sh: debootstrap and chroot need root; run it as root" >&2
  exit 1
fi
orvane_install_packages debootstrap qemu-user-static binfmt-support fitsverify
orvane_enable_qemu_aarch64

status=0
fail() { echo "arm64_chroot.sh: $*" >&2; status=1; }
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 \
  HOME=/root DEBIAN_FRONTEND=noninteractive "$@"; }
# apt without a terminal of its own for dpkg: the system has no /dev/pts.
chroot_apt() { in_root apt-get -o Dpkg::Use-Pty=0 "$@"; }
step_started=$SECONDS
took() { echo "($((SECONDS - step_started)) s)"; step_started=$SECONDS; }

# The system, made once from the mirror this machine's apt uses for bookworm
# (debootstrap's own default when it names none).
if [ ! -e "$root/.orvane-made" ]; then
  if [ -e "$root" ]; then
    # Left half made by a run that stopped: nothing may be mounted in it.
    if [ -n "$(findmnt -R -n -o TARGET "$root" || true)" ]; then
      echo "arm64_chroot.sh: $root still has file systems mounted in it" >&2
      exit 1
    fi
    rm -rf --one-file-system "$root"
  fi
  targets=$(apt-get indextargets --format '$(RELEASE) $(REPO_URI)' 2>/dev/null || true)
  mirror=$(awk '$1 == "bookworm" { print $2; exit }' <<<"$targets")
  echo "== Making an arm64 Debian 12 system in $root"
  mkdir -p "$(dirname "$root")"
  debootstrap_started=$SECONDS
  debootstrap --arch arm64 --variant=minbase bookworm "$root" ${mirror:+"$mirror"} \
    >"$root.debootstrap.log" 2>&1 || {
    tail -n 20 "$root.debootstrap.log" >&2
    echo "arm64_chroot.sh: debootstrap failed; the whole log is $root.debootstrap.log" >&2
    exit 1
  }
  touch "$root/.orvane-made"
  echo "made in $((SECONDS - debootstrap_started)) s"
fi
[ "$(in_root dpkg --print-architecture)" = arm64 ] || { echo "$root is no arm64 system" >&2; exit 1; }

mount -t proc proc "$root/proc"
work=/tmp/orvane-check
trap 'umount "$root/proc"; rm -rf "${root:?}$work"' EXIT
rm -rf "${root:?}$work"
mkdir -p "$root$work/home"
cp "$deb" "$root$work/"
cp -R "$samples" "$root$work/samples"

echo "== apt-get install ./$(basename "$deb") in the arm64 system"
chroot_apt update -qq
if ! chroot_apt install -y -qq "$work/$(basename "$deb")" >"$root$work/apt.log" 2>&1; then
  cat "$root$work/apt.log" >&2
  echo "arm64_chroot.sh: the package does not install" >&2
  exit 1
fi
in_root dpkg-query -W -f='${Package} ${Version} ${Architecture}: ${Status}\n' orvane
took

echo "== orvane-convert on the samples"
version=$(in_root orvane-convert --version) || true
[ "$version" = "orvane-convert $(dpkg-deb --field "$deb" Version)" ] ||
  fail "orvane-convert --version says \"$version\""
convert_status=0
in_root orvane-convert -q -o "$work/FITS" "$work/samples" || convert_status=$?
[ "$convert_status" -eq 0 ] || fail "orvane-convert ended with status $convert_status"
fits=$(find "$root$work/FITS" -name '*.fit' | wc -l)
[ "$fits" -eq $((4 * $(find "$samples" -iname '*.jpg' | wc -l))) ] ||
  fail "orvane-convert wrote $fits FITS files"
while IFS= read -r -d '' file; do
  fitsverify -q -e "$file" >/dev/null || fail "fitsverify finds fault with $file"
done < <(find "$root$work/FITS" -name '*.fit' -print0)
if [ -n "$host_convert" ]; then
  "$host_convert" -q -o "$root$work/FITS-host" "$samples" >/dev/null
  diff -r "$root$work/FITS" "$root$work/FITS-host" >/dev/null &&
    echo "the same bytes as from $(basename "$host_convert") on this machine" ||
    fail "the arm64 FITS files differ from this machine's"
fi
took

echo "== orvane --version, and orvane on Qt's offscreen platform"
version=$(chroot "$root" env -i PATH=/usr/bin:/bin LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen \
  orvane --version) || fail "orvane --version failed"
[[ $version == "orvane "* ]] || fail "orvane --version printed: $version"
echo "$version"
# Started in the system; the process is the program itself (chroot and env
# hand it on), run by qemu. It has started once its main thread waits in
# poll/ppoll (this machine's system call numbers), Qt's event loop; then
# SIGTERM closes the dialog and the program ends with status 0.
case "$(uname -m)" in
  x86_64) waits="7 271" ;;
  *) waits="" ;;
esac
chroot "$root" env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/home" \
  LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen orvane 2>"$root$work/orvane.err" &
dialog=$!
waiting=0
for _ in $(seq 600); do
  kill -0 "$dialog" 2>/dev/null || break
  call=$(cut -d ' ' -f 1 "/proc/$dialog/syscall" 2>/dev/null || true)
  if [ -n "$waits" ] && [[ " $waits " == *" $call "* ]]; then
    waiting=$((waiting + 1))
    [ "$waiting" -ge 3 ] && break
  else
    waiting=0
  fi
  sleep 0.2
done
if kill -0 "$dialog" 2>/dev/null; then
  [ -z "$waits" ] || [ "$waiting" -ge 3 ] || fail "orvane did not reach its event loop in 2 minutes"
  kill -TERM "$dialog"
  dialog_status=0
  wait "$dialog" || dialog_status=$?
  if [ "$dialog_status" -eq 0 ]; then
    echo "orvane showed its dialog and closed it on SIGTERM"
  else
    fail "orvane ended with status $dialog_status on SIGTERM"
  fi
else
  dialog_status=0
  wait "$dialog" || dialog_status=$?
  fail "orvane ended by itself with status $dialog_status: $(cat "$root$work/orvane.err")"
fi

took
echo "== apt-get remove orvane"
chroot_apt remove -y -qq orvane >/dev/null
for program in /usr/bin/orvane /usr/bin/orvane-convert; do
  [ ! -e "$root$program" ] || fail "$program is still there after apt-get remove"
done
took

if [ "$status" -eq 0 ]; then
  echo "The arm64 package installs, runs and goes again in $root ($((SECONDS - started)) s)"
fi
exit "$status"
