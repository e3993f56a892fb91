#!/usr/bin/env bash
# Installs what is missing, builds Release and starts the engine showcase in
# the engine test host (the game itself is not built yet).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZB_TESTS=OFF >/dev/null
cmake --build build/release
exec ./build/release/tools/zbplay/zbplay build/release/showcase "$@"
