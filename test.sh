#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang), and runs every test; then builds what
# players build (run.sh's Release configuration, g++) and starts its game and
# showcase; then fuzzes every fuzz target briefly and runs a short scaling
# sweep, on the sanitizer build. Every build here treats warnings as errors.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
# One clang build serves the tests and the fuzz targets (ZB_FUZZ: libFuzzer's
# coverage instrumentation throughout), so the engine compiles twice in all,
# here and in the Release build, instead of three times. Line tables (-g1)
# are all the sanitizers' reports need and compile a fifth faster than full
# debug information; the code compiles at -O1, which the sweep needs (see
# below), and the test programs' own sources unoptimised, a third faster.
# The benchmarks are not run here (they print figures, see bench/), so they
# are not built here either: run.sh's release build compiles them.
# A folder another compiler configured (g++, as this script once did) is
# configured anew: a compiler is chosen only when the cache is made.
if [ -f build/asan/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++' build/asan/CMakeCache.txt; then
  rm -rf build/asan/CMakeCache.txt build/asan/CMakeFiles
fi
CC=clang CXX=clang++ cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZB_SANITIZE=ON -DZB_FUZZ=ON \
  -DZB_BENCH=OFF -DZB_WERROR=ON -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
  -DZB_TEST_COMPILE_OPTIONS=-O0 >/dev/null
cmake --build build/asan
# llvmpipe renders on the calling thread: steadier under parallel tests and
# fewer threads for the leak checker to stop.
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LP_NUM_THREADS=0
# The leak checker's reading of dynamically loaded libraries' thread-local
# blocks (the OpenGL driver's) crashes on some memory layouts; those blocks
# are found through the threads' own storage anyway.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1
cd build/asan
ctest --output-on-failure -j"$(nproc)" --timeout 300
cd ../..

# run.sh's configuration with warnings as errors, so that a warning or a crash
# only the optimised build shows stops here instead of at a player's. It has
# a folder of its own: in build/release the flag would switch back and forth
# with run.sh's, and each switch recompiles everything.
./scripts/configure-release.sh build/release-werror -DZB_WERROR=ON
cmake --build build/release-werror
# A short headless start of the game and of the showcase, on a scratch data
# folder (never the player's own profiles). Each takes a few seconds; one that
# hangs is stopped after smoke_limit seconds (killed 10 s later if it ignores
# that) and fails the run instead of stalling it.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
smoke_limit=120
smoke() {
  local status=0
  XDG_DATA_HOME="$scratch" timeout --verbose --kill-after=10 "$smoke_limit" "$@" --headless --multiple \
    --frames 120 >"$scratch/smoke.log" 2>&1 || status=$?
  if ((status != 0)); then
    tail -n 40 "$scratch/smoke.log"
    if ((status == 124 || status == 137)); then
      echo "release build hung: $* did not end within $smoke_limit s"
    else
      echo "release build failed to run (exit $status): $*"
    fi
    return 1
  fi
}
smoke build/release-werror/game/hogame build/release-werror/game/assets
smoke build/release-werror/tools/zbplay/zbplay build/release-werror/showcase

# Every fuzz target for a short run on its seeds (the sanitizer build's), one
# target per core, then a short scaling sweep on the same build: each reader's
# seeds grown along one structure, or in a shape that costs a search or a
# copy, at sizes climbing until a cost the square of its input stands out,
# failing a reader whose time or memory outgrows them. The build is optimised
# (-O1) for the sweep: unoptimised, a reader's instrumented loops hide the
# square of a search through libc.
ZB_FUZZ_BUILD=build/asan ZB_FUZZ_JOBS="$(nproc)" ./scripts/fuzz.sh 5
ZB_FUZZ_BUILD=build/asan ZB_SWEEP_JOBS="$(nproc)" ./scripts/sweep.sh
