#!/usr/bin/env bash
# Builds Release as run.sh does and runs every benchmark, printing each one's figures.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/configure-release.sh build/release -DZB_BENCH=ON
cmake --build build/release
# The benchmarks draw off screen and mix into no sound device.
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
status=0
for bench in build/release/bench/bench_*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" || { echo "$(basename "$bench") failed with $?"; status=1; }
done
exit $status
