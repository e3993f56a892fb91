#!/usr/bin/env bash
# Plays the adventure headless and kills it with SIGKILL at random moments
# (scenes, puzzles, dialogues, reward screens, fades, just after an act's
# end, a find, an item's use or a hint), then Continues, again and again;
# each continued game checks that it started, that it goes on in the level
# killed in (or the next one once that level's last act ended), that no
# puzzle solved two seconds before and no scene's find 0.1 s old was lost,
# that every found item not yet used is carried, and that the journal's
# pages and tasks, the score and the high-score row agree. A game that dies
# of a signal or never reaches its first level fails the run. Builds and
# uses the sanitizer build's tool.
#   scripts/killrun.sh [kills (30)] [seed (1)] [kinds (all)]
# kinds: comma-separated, of scene, minigame, dialogue, reward, fade, any,
# actend (0.1 to 3 s after the last find of a scene or close-up, a puzzle's
# last move or Go on), and find, use and hint (0.1 or 0.5 s after a scene's
# find, an item used on its target, a hint asked for: the continued game
# has the find found and its task struck, the item used and gone from the
# drawer, the hint recharging), delete, meter and popup (see
# tests/killrun/killrun.cpp), and greet (the next start 0.1 to 0.5 s after
# a kill 0.1 s after a find or a hint, half the time while a game being
# taken down still holds the store, its journal hot: the menu greets the
# player by name and never asks a store with players for a name).
set -euo pipefail
cd "$(dirname "$0")/.."
kills="${1:-30}"
seed="${2:-1}"
kinds=()
if [ -n "${3:-}" ]; then kinds=(--kinds "$3"); fi
build="${BUILD:-build/asan}"
cmake --build "$build" -j3 --target killrun >/dev/null
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LP_NUM_THREADS=0 \
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:intercept_tls_get_addr=0}" \
  "$build/tests/killrun" --kills "$kills" --seed "$seed" "${kinds[@]}"
