#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
# Line tables (-g1) are all the sanitizers' reports need and compile a fifth
# faster than full debug information; the test programs' own sources compile
# unoptimised, a third faster (the code they test keeps -O1). The
# benchmarks are not run here (they print figures, see bench/), so they are
# not built here either: run.sh's release build compiles them.
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZB_SANITIZE=ON -DZB_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DZB_TEST_COMPILE_OPTIONS=-O0 >/dev/null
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
# Every fuzz target for a short run on its seeds (separate clang build,
# unoptimised: for five seconds a target the build time is what counts).
cd ../..
ZB_FUZZ_OPT=-O0 ./scripts/fuzz.sh 5
