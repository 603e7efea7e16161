# Recipes for the libraries of the Windows build, cross-built with MinGW-w64
# from Debian's source packages into $ORVANE_WIN_CACHE/prefix/<library>.
# Sourced by scripts/windows.sh. Each recipe orvane_win_recipe_<library> gets
# the unpacked source folder ($1), a scratch build folder ($2) and the
# library's install prefix ($3); its own text is part of the key that decides
# whether the library is rebuilt.

ORVANE_WIN_TOOLCHAIN="$ORVANE_ROOT/cmake/mingw-w64-x86_64.cmake"
ORVANE_WIN_JOBS="${ORVANE_WIN_JOBS:-2}"

# The libraries in build order: name, Debian source package.
ORVANE_WIN_LIBRARIES=(
  "jpeg libjpeg-turbo"
  "cfitsio cfitsio"
  "exif libexif"
  "gtest googletest"
  "cli11 -"
  "qt qt6-base"
)

orvane_win_cmake() {
  cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ORVANE_WIN_TOOLCHAIN" \
    -DORVANE_WIN_CACHE="$ORVANE_WIN_CACHE" -DCMAKE_BUILD_TYPE=Release "$@"
}

# libjpeg-turbo: the libjpeg API (jpeg62.dll) with its SIMD code, assembled by nasm.
orvane_win_recipe_jpeg() {
  orvane_win_cmake -S "$1" -B "$2" -DCMAKE_INSTALL_PREFIX="$3" \
    -DENABLE_SHARED=ON -DENABLE_STATIC=OFF -DWITH_SIMD=ON -DREQUIRE_SIMD=ON \
    -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF -DCMAKE_ASM_NASM_COMPILER=nasm
  cmake --build "$2" -j "$ORVANE_WIN_JOBS"
  cmake --install "$2"
}

# CFITSIO, thread-safe (_REENTRANT, winpthreads), with Debian's MinGW zlib;
# no curl, no network drivers' extras, no utilities. Every function is
# exported, as from Debian's libcfitsio.so: the converter calls two of
# fitsio2.h (fits_register_driver for its file driver, ffpbyt), which the
# DLL would otherwise keep to itself.
orvane_win_recipe_cfitsio() {
  orvane_win_cmake -S "$1" -B "$2" -DCMAKE_INSTALL_PREFIX="$3" \
    -DBUILD_SHARED_LIBS=ON -DUSE_PTHREADS=ON -DUSE_CURL=OFF -DUSE_BZIP2=OFF \
    -DTESTS=OFF -DUTILS=OFF -DCMAKE_SHARED_LINKER_FLAGS=-Wl,--export-all-symbols
  cmake --build "$2" -j "$ORVANE_WIN_JOBS"
  cmake --install "$2"
}

# libexif (autotools; Debian's source has no configure script: made here
# with autoreconf in a copy of the source), without gettext.
orvane_win_recipe_exif() {
  rm -rf "$2/src"
  cp -a "$1" "$2/src"
  (cd "$2/src" && autoreconf -fi)
  (cd "$2/src" && ./configure --host=x86_64-w64-mingw32 --prefix="$3" \
     CC=x86_64-w64-mingw32-gcc-posix --enable-shared --disable-static \
     --disable-nls --disable-docs)
  make -C "$2/src/libexif" -j "$ORVANE_WIN_JOBS"
  make -C "$2/src/libexif" install
  make -C "$2/src" install-pkgconfigDATA
}

# GoogleTest and GoogleMock, static, with std::thread through winpthreads.
orvane_win_recipe_gtest() {
  orvane_win_cmake -S "$1" -B "$2" -DCMAKE_INSTALL_PREFIX="$3" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
  cmake --build "$2" -j "$ORVANE_WIN_JOBS"
  cmake --install "$2"
}

# CLI11 is headers only: Debian's libcli11-dev headers and CMake package,
# copied into a prefix of their own so that the Windows build does not look
# into the build machine's /usr/include.
orvane_win_recipe_cli11() {
  mkdir -p "$3/include" "$3/share/cmake"
  cp -a /usr/include/CLI "$3/include/"
  cp -a /usr/share/cmake/CLI11 "$3/share/cmake/"
}

# Qt 6 base: Core, Gui, Widgets, Test, the Windows, offscreen and minimal
# platform plugins and the Windows Vista style, with the host tools (moc,
# rcc, uic) of Debian's qt6-base-dev and Qt's own copies of zlib, libpng,
# FreeType, HarfBuzz and PCRE2. Tablet input is off: Debian's source has no
# wintab headers. OpenGL stays: the Windows platform plugin needs it.
orvane_win_recipe_qt() {
  orvane_win_cmake -S "$1" -B "$2" -DCMAKE_INSTALL_PREFIX="$3" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++ -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_openglwidgets=OFF -DFEATURE_opengl=ON \
    -DFEATURE_testlib=ON -DFEATURE_tabletevent=OFF \
    -DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_zstd=OFF -DFEATURE_jpeg=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_doubleconversion=OFF
  # The dialog's modules and plugins first, Qt Test and the rest after, so
  # that the log tells what each part cost.
  orvane_win_timed "qt: Core, Gui, Widgets, plugins" \
    cmake --build "$2" -j "$ORVANE_WIN_JOBS" --target Core Gui Widgets \
      QWindowsIntegrationPlugin QWindowsVistaStylePlugin QOffscreenIntegrationPlugin
  orvane_win_timed "qt: Test and the rest" cmake --build "$2" -j "$ORVANE_WIN_JOBS"
  cmake --install "$2"
}

# Runs "$2..." and writes how long it took, labelled $1, to the log and to
# $ORVANE_WIN_CACHE/times.
orvane_win_timed() {
  local label="$1" start end
  shift
  start=$(date +%s)
  "$@" || return 1
  end=$(date +%s)
  echo "$(date -u +%FT%TZ) $label: $((end - start)) s (load $(cut -d' ' -f1-3 /proc/loadavg))" \
    | tee -a "$ORVANE_WIN_CACHE/times"
}

# The source folder for library $1 from Debian source package $2 ("-" when
# the recipe needs none), and the key of its build.
orvane_win_source_of() {
  case "$1" in
    gtest) echo /usr/src/googletest ;;
    cli11) echo - ;;
    *) orvane_win_unpack_source "$2" "$(orvane_win_source_version "$2")" ;;
  esac
}

orvane_win_version_of() {
  case "$1" in
    gtest) dpkg-query -W -f='${Version}' googletest ;;
    cli11) dpkg-query -W -f='${Version}' libcli11-dev ;;
    *) orvane_win_source_version "$2" ;;
  esac
}

# What a library's build depends on: its source version, its recipe, the
# compiler and, for Qt, the host tools' version. (The toolchain file only
# says where things are; the compiler's version is here.)
orvane_win_key() {
  {
    echo "$1 $(orvane_win_version_of "$1" "$2")"
    declare -f "orvane_win_recipe_$1"
    x86_64-w64-mingw32-g++-posix --version | head -n 1
    [ "$1" = jpeg ] && nasm -v
    [ "$1" = qt ] && dpkg-query -W -f='${Version}\n' qt6-base-dev
    true
  } | sha256sum | cut -d' ' -f1
}

# True when library $1 (Debian source package $2) is in the cache, built
# from its current inputs.
orvane_win_library_current() {
  local stamp="$ORVANE_WIN_CACHE/stamps/$1"
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$(orvane_win_key "$1" "$2")" ]
}

# Builds library $1 (Debian source package $2) unless its stamp holds the
# key of its current inputs.
orvane_win_library() {
  local name="$1" pkg="$2" key stamp src build prefix log
  key=$(orvane_win_key "$name" "$pkg")
  stamp="$ORVANE_WIN_CACHE/stamps/$name"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ]; then
    echo "$name: up to date"
    return 0
  fi
  src=$(orvane_win_source_of "$name" "$pkg") || return 1
  build="$ORVANE_WIN_CACHE/build/$name"
  prefix="$ORVANE_WIN_CACHE/prefix/$name"
  log="$ORVANE_WIN_CACHE/logs/$name.log"
  mkdir -p "$ORVANE_WIN_CACHE/stamps" "$ORVANE_WIN_CACHE/logs"
  rm -rf "$prefix" "$stamp"
  # A build of the same inputs that was cut short (Qt's takes long) goes on
  # where it stopped; any other is started afresh.
  if [ -f "$build/.orvane-key" ] && [ "$(cat "$build/.orvane-key")" = "$key" ]; then
    echo "$name: going on with the unfinished build in $build"
    [ -f "$log" ] && mv "$log" "$log.before"
  else
    rm -rf "$build"
    mkdir -p "$build"
    echo "$key" > "$build/.orvane-key"
  fi
  echo "$name: building from $src (log: $log)"
  if ! orvane_win_timed "$name" nice -n 10 bash -c \
      "$(declare -f orvane_win_cmake orvane_win_timed "orvane_win_recipe_$name");
       set -euxo pipefail; orvane_win_recipe_$name \"\$@\"" _ "$src" "$build" "$prefix" \
      > "$log" 2>&1; then
    echo "$name: build failed; the end of $log:" >&2
    tail -n 30 "$log" >&2
    return 1
  fi
  tail -n 1 "$ORVANE_WIN_CACHE/times"
  rm -rf "$build"
  echo "$key" > "$stamp"
}
