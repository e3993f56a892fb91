#!/usr/bin/env bash
# Configures the player's Release build, run.sh's, in the given folder; test.sh
# configures the same in a folder of its own with -DZB_WERROR=ON added.
# Warnings are not errors here even in a folder an older version configured.
# The benchmarks are left out (the game needs none of them); bench.sh adds
# them with -DZB_BENCH=ON, which adds targets and recompiles nothing.
#   scripts/configure-release.sh <build folder> [cmake options]
set -euo pipefail
cd "$(dirname "$0")/.."
dir="$1"
shift
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZB_TESTS=OFF -DZB_BENCH=OFF -DZB_WERROR=OFF "$@" >/dev/null
