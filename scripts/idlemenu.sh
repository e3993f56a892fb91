#!/usr/bin/env bash
# Leaves the game on its main menu in a real window for a number of frames
# (1200: 20 seconds at 60 frames a second) and prints what that costs: the
# frames a second, the CPU seconds used (all threads, the rasteriser's
# included) per frame and the peak resident memory. Without a display it starts
# a virtual one. Uses the Release build that ./run.sh or scripts/bench.sh makes.
# Pin it to cores with taskset to measure a smaller machine.
#   scripts/idlemenu.sh [frames (1200)] [display for the virtual one (:97)]
set -euo pipefail
cd "$(dirname "$0")/.."
frames="${1:-1200}"
build="${BUILD:-build/release}" # another build folder: BUILD=build/asan
game="$build/game/hogame"
[ -x "$game" ] || { echo "no $game: build Release first (./run.sh or scripts/bench.sh)" >&2; exit 1; }

xvfb=""
if [ -z "${DISPLAY:-}" ]; then
  export DISPLAY="${2:-:97}"
  Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi

data="$(mktemp -d)"
trap 'rm -rf "$data"; [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true' EXIT
XDG_DATA_HOME="$data" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
  /usr/bin/time -f "%e %U %S %M" -o "$data/time.txt" \
  "$game" "$build/game/assets" --multiple --frames "$frames" >"$data/out.txt" 2>&1 ||
  { echo "the game failed:" >&2; tail -5 "$data/out.txt" >&2; exit 1; }
read -r wall user system peak <"$data/time.txt"
awk -v f="$frames" -v w="$wall" -v u="$user" -v y="$system" -v p="$peak" 'BEGIN {
  cpu = u + y
  printf "frames=%d\nwall_seconds=%.2f\nframes_per_second=%.1f\ncpu_seconds=%.2f\ncpu_ms_per_frame=%.1f\npeak_memory_mib=%.1f\n",
         f, w, f / w, cpu, cpu * 1000 / f, p / 1024
}'
