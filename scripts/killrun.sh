#!/usr/bin/env bash
# Plays the adventure headless and kills it with SIGKILL at random moments
# (scenes, puzzles, dialogues, reward screens), then Continues, again and
# again; each continued game checks that it started, that no find or solve
# two seconds old was lost, and that the journal, finds, carried items, score
# and high-score rows agree. Builds and uses the sanitizer build's tool.
#   scripts/killrun.sh [kills (30)] [seed (1)]
set -euo pipefail
cd "$(dirname "$0")/.."
kills="${1:-30}"
seed="${2:-1}"
build="${BUILD:-build/asan}"
cmake --build "$build" -j3 --target killrun >/dev/null
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LP_NUM_THREADS=0 \
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:intercept_tls_get_addr=0}" \
  "$build/tests/killrun" --kills "$kills" --seed "$seed"
