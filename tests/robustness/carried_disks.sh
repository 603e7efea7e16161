#!/usr/bin/env bash
# The disks people carry, mounted here for real: NTFS through ntfs-3g on an
# image file, exFAT through exfat-fuse on a loop device (owned by root and
# mounted with umask=000, as an SD card often is).
#   - On both, a second --update run converts nothing: the files keep the
#     photos' times as exactly as each file system can (NTFS 100 ns, exFAT
#     here whole seconds).
#   - A user other than the owner may write files there but not set their
#     times: the files are written all the same, one notice says so, exit 0.
#   - A photo rewritten in place in two halves while runs repeat is never
#     converted half old, half new.
# Needs root (mounting) and Debian's ntfs-3g, exfatprogs and exfat-fuse;
# without them it is skipped (exit status 77).
#   carried_disks.sh ORVANE_CONVERT SAMPLES_FOLDER
set -euo pipefail
convert=$1
samples=$2

skip() {
  echo "SKIP: $*"
  exit 77
}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || skip "mounting file systems needs root"
for tool in mkntfs ntfs-3g mkfs.exfat mount.exfat-fuse losetup runuser cmp python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

scratch=$(mktemp -d /tmp/orvane-disks-XXXXXX)
chmod 755 "$scratch"
mounts=()
loops=()
writer=
cleanup() {
  local m l
  [ -z "$writer" ] || kill "$writer" 2>/dev/null || true
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || umount -l "$m" || true; done
  for l in "${loops[@]}"; do losetup -d "$l" || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

# Photos with times that have every digit of a nanosecond.
mkdir -p "$scratch/photos"
n=0
for photo in "$samples"/*.jpg "$samples"/*.JPG; do
  [ -e "$photo" ] || continue
  n=$((n + 1))
  cp "$photo" "$scratch/photos/"
  touch -d "2024-03-09 21:14:0$n.12345678$n" "$scratch/photos/$(basename "$photo")"
done
[ "$n" -ge 2 ] || fail "no sample photos in $samples"

# Runs the converter; its status, standard output and error into $status,
# $out, $err (each run's own files).
run() {
  status=0
  "$@" >"$scratch/out" 2>"$scratch/err" || status=$?
  out=$(cat "$scratch/out")
  err=$(cat "$scratch/err")
}
expect_up_to_date() {  # expect_up_to_date WHAT TREE
  run "$convert" -q --update -o "$2" "$scratch/photos"
  [ "$status" -eq 0 ] || fail "$1: --update exit status $status: $err"
  case "$out" in
    "Converted 0 of $n JPEG files ($n up to date), 0 FITS files written to "*) ;;
    *) fail "$1: a second --update run converted again: $out" ;;
  esac
}

echo "== NTFS (ntfs-3g)"
truncate -s 64M "$scratch/ntfs.img"
mkntfs -F -q -f "$scratch/ntfs.img" >/dev/null 2>&1
mkdir "$scratch/ntfs"
ntfs-3g "$scratch/ntfs.img" "$scratch/ntfs"
mounts+=("$scratch/ntfs")
run "$convert" -q -o "$scratch/ntfs/FITS" "$scratch/photos"
[ "$status" -eq 0 ] || fail "NTFS: exit status $status: $err"
expect_up_to_date "NTFS" "$scratch/ntfs/FITS"
# Photos that live on NTFS themselves, copied there with their times.
mkdir "$scratch/ntfs/night"
cp -p "$scratch"/photos/* "$scratch/ntfs/night/"
run "$convert" -q "$scratch/ntfs/night"
[ "$status" -eq 0 ] || fail "NTFS night: exit status $status: $err"
run "$convert" -q --update "$scratch/ntfs/night"
case "$out" in
  "Converted 0 of $n JPEG files ($n up to date)"*) ;;
  *) fail "NTFS night: a second --update run converted again: $out" ;;
esac

echo "== exFAT (exfat-fuse), umask=000"
truncate -s 64M "$scratch/exfat.img"
mkfs.exfat "$scratch/exfat.img" >/dev/null
loop=$(losetup -f --show "$scratch/exfat.img") || skip "no loop device"
loops+=("$loop")
mkdir "$scratch/exfat"
mount.exfat-fuse -o umask=000 "$loop" "$scratch/exfat" >/dev/null 2>&1 || skip "exfat-fuse cannot mount here"
mounts+=("$scratch/exfat")
run "$convert" -q -o "$scratch/exfat/FITS" "$scratch/photos"
[ "$status" -eq 0 ] || fail "exFAT: exit status $status: $err"
expect_up_to_date "exFAT" "$scratch/exfat/FITS"

echo "== exFAT as another user: files written, times not kept"
run runuser -u nobody -- "$convert" -q -o "$scratch/exfat/theirs" "$scratch/photos"
[ "$status" -eq 0 ] || fail "as nobody: exit status $status: $err"
[ "$(grep -c . "$scratch/err")" -eq 1 ] || fail "as nobody: not one notice: $err"
case "$err" in
  *"could not be given the photo's time (Operation not permitted); they were written all the same"*) ;;
  *) fail "as nobody: the notice does not say why: $err" ;;
esac
for letter in L R G B; do
  files=("$scratch/exfat/theirs/$letter"/*.fit)
  [ "${#files[@]}" -eq "$n" ] || fail "as nobody: ${#files[@]} files in $letter"
  cmp -s "${files[0]}" "$scratch/exfat/FITS/$letter/$(basename "${files[0]}")" ||
    fail "as nobody: ${files[0]} differs from the owner's"
done
run runuser -u nobody -- "$convert" -q --update -o "$scratch/exfat/theirs" "$scratch/photos"
case "$out" in
  "Converted $n of $n JPEG files (0 up to date), $((4 * n)) FITS files written"*) ;;
  *) fail "as nobody: --update should convert again: $out" ;;
esac

echo "== A photo rewritten in place in two halves while runs repeat"
# Two photos of the same size and the FITS files each gives.
race="$scratch/race"
mkdir -p "$race/photo"
python3 - "$scratch/photos" "$race" <<'EOF'
import os, sys
photos, race = sys.argv[1], sys.argv[2]
names = sorted(os.listdir(photos))
a = open(os.path.join(photos, names[0]), "rb").read()
b = open(os.path.join(photos, names[1]), "rb").read()
size = max(len(a), len(b))
# Bytes after the end-of-image marker are never read.
for name, data in (("a.jpg", a), ("b.jpg", b)):
    os.makedirs(os.path.join(race, name[0]), exist_ok=True)
    open(os.path.join(race, name[0], "photo.jpg"), "wb").write(data + bytes(size - len(data)))
EOF
for version in a b; do
  "$convert" -q -o "$race/ref-$version" "$race/$version" >/dev/null
done
for where in "$race" "$scratch/exfat/race"; do
  mkdir -p "$where/photo"
  cp "$race/a/photo.jpg" "$where/photo/photo.jpg"
  # The writer: each version in turn, the first half, a pause, the second.
  python3 - "$where/photo/photo.jpg" "$race/a/photo.jpg" "$race/b/photo.jpg" <<'EOF' &
import os, sys, time
path, versions = sys.argv[1], [open(p, "rb").read() for p in sys.argv[2:]]
end = time.time() + 12
turn = 0
while time.time() < end:
    data = versions[turn % 2]
    with open(path, "r+b") as f:
        f.write(data[: len(data) // 2])
        f.flush()
        time.sleep(0.01)
        f.write(data[len(data) // 2 :])
    turn += 1
    time.sleep(0.05)
EOF
  writer=$!
  runs=0
  while kill -0 "$writer" 2>/dev/null; do
    runs=$((runs + 1))
    status=0
    "$convert" -q -j 1 -o "$where/FITS" "$where/photo" >/dev/null 2>"$scratch/err" || status=$?
    for letter in L R G B; do
      made="$where/FITS/$letter/${letter}_F_photo.fit"
      [ -e "$made" ] || continue
      cmp -s "$made" "$race/ref-a/$letter/${letter}_F_photo.fit" ||
        cmp -s "$made" "$race/ref-b/$letter/${letter}_F_photo.fit" ||
        fail "$where: run $runs wrote $made from half of each version"
    done
  done
  wait "$writer"
  writer=
  # Once the writer is done, a run converts the photo as it is now.
  version=a
  cmp -s "$where/photo/photo.jpg" "$race/a/photo.jpg" || version=b
  "$convert" -q -o "$where/FITS" "$where/photo" >/dev/null ||
    fail "$where: the photo at rest is not converted"
  for letter in L R G B; do
    cmp -s "$where/FITS/$letter/${letter}_F_photo.fit" "$race/ref-$version/$letter/${letter}_F_photo.fit" ||
      fail "$where: $letter is not the photo at rest"
  done
  echo "$where: $runs runs, never a photo half old, half new"
done
echo "PASS"
