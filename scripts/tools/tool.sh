# Sourced by the tool scripts of this folder: run_tool TARGET [ARGS...] builds
# the program TARGET (lumadoc_tool in CMake) in the tools' build folder and
# runs it with ARGS in place of the script.
#
# The build folder is $LUMADOC_BUILD when set (the test build, for instance),
# else build/tools of this tree, configured on first use (Release, no tests
# or benchmarks). Only TARGET and what it needs are built; when it is up to
# date the build does nothing, so a script always runs the program of the
# sources beside it. Build messages go to stderr.
run_tool() {
  local target="$1"
  shift
  local root build
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  build="${LUMADOC_BUILD:-$root/build/tools}"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "$target: configuring $build (once)" >&2
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DLUMADOC_TESTS=OFF -DLUMADOC_BENCH=OFF >&2
  fi
  if ! cmake --build "$build" --target "$target" -j "$(nproc)" 2>&1 | { grep --line-buffered -v '^ninja: no work to do' || true; } >&2; then
    echo "$target: the build failed in $build" >&2
    return 1
  fi
  export LUMADOC_BUNDLE="${LUMADOC_BUNDLE:-$root/resources}"
  exec "$build/tools/$target" "$@"
}
