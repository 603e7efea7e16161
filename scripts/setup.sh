# Shared set-up for demo.sh and test.sh: installs the Debian packages the
# build needs (as root), or prints the apt-get line to run (otherwise), then
# configures and builds. Source it; do not run it.

ORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Packages for building the programs and running the tests.
ORVANE_PACKAGES=(
  g++ cmake make pkg-config
  libjpeg-dev libjpeg-turbo-progs libcfitsio-dev fitsverify
  libexif-dev libimage-exiftool-perl
  # reading FITS files back with astropy (tests of the 8-bit files and the dialog)
  python3-astropy
  libcli11-dev qt6-base-dev
  googletest libgtest-dev libbenchmark-dev
  time valgrind desktop-file-utils appstream
  # the README's GNU parallel line, run by tests/cli
  parallel
  clang-14 libclang-rt-14-dev
  # the Debian package (scripts/package.sh) and its checks
  debhelper lintian man-db bash-completion
  # NTFS and exFAT mounted for real (tests/robustness/carried_disks.sh)
  ntfs-3g exfatprogs exfat-fuse
  # the dialog's test in a real X server (tests/desktop) and bench/dialog.sh
  xvfb openbox xdotool x11-utils tesseract-ocr imagemagick fonts-dejavu-core
)

# Packages for the Windows build (scripts/windows.sh): the MinGW-w64 cross
# compilers, nasm for libjpeg-turbo's SIMD code, Qt's host tools, Wine to run
# the programs and their tests, NSIS and zip for the packages. Qt's host
# tools are the build machine's own (amd64): named with the architecture, as
# an arm64 qt6-base-dev may sit beside them.
ORVANE_WINDOWS_PACKAGES=(
  cmake ninja-build make pkg-config dpkg-dev
  autoconf automake libtool autopoint
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev nasm
  qt6-base-dev:amd64 libcli11-dev googletest
  wine wine64 xvfb imagemagick fitsverify nsis zip
)

# Prints the packages of "$@" that are not installed. A name without
# ":ARCH" is this machine's package (or an "all" one); dpkg lists a package
# once for each architecture it is installed for (amd64 and arm64 -dev ones).
orvane_missing_packages() {
  local pkg arch status
  for pkg in "$@"; do
    arch=$(dpkg --print-architecture)
    [[ $pkg == *:* ]] && arch=${pkg##*:}
    # Read whole, then matched: no pipe whose reader may stop early.
    status=$(dpkg-query -W -f='${Status} ${Architecture}\n' "$pkg" 2>/dev/null || true)
    if [[ $'\n'$status$'\n' != *$'\n'"install ok installed $arch"$'\n'* &&
      $'\n'$status$'\n' != *$'\n'"install ok installed all"$'\n'* ]]; then
      echo "$pkg"
    fi
  done
}

# Installs what is missing of "$@", or tells how and fails when not root.
orvane_install_packages() {
  local missing
  missing=$(orvane_missing_packages "$@" | tr '\n' ' ')
  missing=${missing% }
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages. Install them with:" >&2
    echo "  sudo apt-get install -y $missing" >&2
    return 1
  fi
  echo "Installing: $missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq $missing >/dev/null
}

# Configures (once) the build folder "$1" with extra CMake args "${@:2}".
orvane_configure() {
  local dir="$1"; shift
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$ORVANE_ROOT" -B "$dir" "$@" >/dev/null
  fi
}

# Configures (once) and builds everything in "$1" with extra CMake args "${@:2}".
orvane_build() {
  orvane_configure "$@"
  cmake --build "$1" -j "$(nproc)"
}

# The arm64 (Raspberry Pi) build, made here as a cross build: the cross
# compiler, the arm64 -dev packages installed beside the amd64 ones,
# pkg-config for arm64, and qemu to run arm64 programs on this machine
# (scripts/package.sh --arch arm64, scripts/test.sh --arch arm64,
# tests/packaging/arm64_chroot.sh). They need dpkg to take arm64 packages:
# orvane_add_architecture arm64.
ORVANE_ARM64_PACKAGES=(
  crossbuild-essential-arm64 pkgconf:arm64
  libjpeg-dev:arm64 libcfitsio-dev:arm64 libexif-dev:arm64 qt6-base-dev:arm64
  libgtest-dev:arm64
  qemu-user-static binfmt-support debootstrap
)

# Lets dpkg install packages of the architecture "$1" beside this machine's
# (as root), or tells how and fails.
orvane_add_architecture() {
  [ "$1" = "$(dpkg --print-architecture)" ] && return 0
  local foreign
  foreign=$(dpkg --print-foreign-architectures)
  [[ $'\n'$foreign$'\n' == *$'\n'"$1"$'\n'* ]] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "dpkg does not take $1 packages yet. Let it, then install what is missing:" >&2
    echo "  sudo dpkg --add-architecture $1 && sudo apt-get update" >&2
    return 1
  fi
  echo "Adding the architecture $1 to dpkg's"
  dpkg --add-architecture "$1"
}

# Lets the kernel run arm64 programs through qemu-aarch64-static (binfmt_misc),
# as the emulated tests' child processes and the arm64 chroot need: as root
# it mounts binfmt_misc and enables the handler; otherwise it tells how and
# fails.
orvane_enable_qemu_aarch64() {
  local handler=/proc/sys/fs/binfmt_misc/qemu-aarch64
  [ "$(head -n 1 "$handler" 2>/dev/null)" = enabled ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "arm64 programs cannot run here yet. Let qemu run them with:" >&2
    echo "  sudo mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc" >&2
    echo "  sudo update-binfmts --enable qemu-aarch64" >&2
    return 1
  fi
  [ -e /proc/sys/fs/binfmt_misc/register ] ||
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  update-binfmts --enable qemu-aarch64
  if [ "$(head -n 1 "$handler" 2>/dev/null)" != enabled ]; then
    echo "qemu-aarch64 could not be registered with binfmt_misc" >&2
    return 1
  fi
}
