# Cross-building for 64-bit ARM (Raspberry Pi 4/5 and other arm64 machines
# running Debian 12) on an amd64 Debian 12 machine, with Debian's cross
# compiler (crossbuild-essential-arm64) and the arm64 -dev packages installed
# beside the amd64 ones (dpkg --add-architecture arm64). Qt's code generators
# (moc, uic, rcc) are the amd64 ones of the build machine.
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# The programs and tests run here under qemu-aarch64 (Debian's
# qemu-user-static): ctest starts each test through it, and the tests' child
# processes, which are arm64 programs too, through binfmt_misc.
# scripts/test.sh --arch arm64 sets all of this up.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ORVANE_TARGET_TRIPLET aarch64-linux-gnu)

set(CMAKE_C_COMPILER ${ORVANE_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ORVANE_TARGET_TRIPLET}-g++)
# Debian's multiarch folders: libraries in /usr/lib/aarch64-linux-gnu,
# their CMake and pkg-config files below it.
set(CMAKE_LIBRARY_ARCHITECTURE ${ORVANE_TARGET_TRIPLET})
set(PKG_CONFIG_EXECUTABLE /usr/bin/${ORVANE_TARGET_TRIPLET}-pkg-config CACHE FILEPATH
    "pkg-config for the arm64 libraries")

# Programs of the build machine for the build (Qt's code generators), the
# target's libraries and headers for the programs. The arm64 packages share
# /usr with the amd64 ones, so the root path stays /; what keeps the two apart
# is the library architecture above.
set(QT_HOST_PATH /usr CACHE PATH "Prefix of the build machine's Qt tools")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH
    "CMake folder of the build machine's Qt tools")

# How ctest runs an arm64 program on this machine.
find_program(ORVANE_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(ORVANE_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVANE_QEMU_AARCH64})
endif()
