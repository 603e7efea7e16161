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

# Prints the packages of "$@" that are not installed.
orvane_missing_packages() {
  local pkg
  for pkg in "$@"; do
    if [ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)" != "install ok installed" ]; then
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
