# Shared by the benchmark scripts (source it): builds what they time.
#
# bench_build TARGET...   unless BENCH_NO_BUILD=1, configures BUILD_DIR once
#                         (Release, without GUI and tests) and builds the
#                         targets; the log goes to DATA/build.log. Needs ROOT,
#                         BUILD_DIR, DATA and a function die.
bench_build() {
  mkdir -p "$DATA"
  [[ ${BENCH_NO_BUILD:-0} == 1 ]] && return
  local log=$DATA/build.log
  if [[ ! -f $BUILD_DIR/CMakeCache.txt ]]; then
    echo "Configuring $BUILD_DIR (Release) ..."
    cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_GUI=OFF \
      -DORVANE_BUILD_TESTS=OFF >"$log" 2>&1 ||
      { tail -n 30 "$log" >&2; die "configuring failed (log: $log)"; }
  fi
  echo "Building $* in $BUILD_DIR ..."
  cmake --build "$BUILD_DIR" --target "$@" -j 2 >"$log" 2>&1 ||
    { tail -n 30 "$log" >&2; die "building failed (log: $log)"; }
}
