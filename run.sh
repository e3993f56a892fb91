#!/usr/bin/env bash
# Installs what is missing, builds Release and starts the game in a window on
# the asset folder the build made (build/release/game/assets).
#   ./run.sh [game options]      the game
#   ./run.sh showcase [options]  the engine showcase in the engine test host
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/configure-release.sh build/release
cmake --build build/release
if [[ "${1:-}" == "showcase" ]]; then
  shift
  exec ./build/release/tools/zbplay/zbplay build/release/showcase "$@"
fi
exec ./build/release/game/hogame build/release/game/assets "$@"
