#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UBSan) in build/fuzz
# (or ZB_FUZZ_BUILD's folder) and runs each, one after another, for the given seconds (default 15) on a
# scratch copy of its seed corpus. The text and XML targets' copies also get
# every seed again with its numbers replaced by extremes (largest and smallest
# 32-bit values and one past, 2^32, -1, 20 digits, 1e309, empty, and floats
# at their limits: largest, lowest, smallest, a denormal, infinities, nan,
# -0), also the last number of each element's text alone, and copies with
# two related numbers set at once (a count with an offset or a stride, a
# width with a height), both large or one large and one negative, whose
# product or sum one extreme alone never reaches; a run starts by running
# every seed, so each of these runs at least once; their mutations draw on
# the same values (tests/fuzz/numeric.dict). Every target runs under a
# memory limit of 512 MB (-rss_limit_mb, and -malloc_limit_mb for any one
# allocation), with AddressSanitizer's quarantine of freed memory kept small
# so that the limit measures what the reader holds: an input that makes a
# reader hold more fails its target as a crash does. The first sanitizer
# report (UBSan's too: the build does not recover) fails a target, and so
# does an input that takes longer than the per-input time limit (5 s,
# ZB_FUZZ_INPUT_SECONDS): a reader must refuse a hostile file quickly, not
# only within memory. Each failure is named for what it was: a crash, a slow
# input, out of memory, killed by the system, or hung. Exits non-zero when
# any target fails.
#   scripts/fuzz.sh [seconds] [target...]   fuzz every target, or the named
#                                           ones (e.g. ogg_fuzz)
#   ZB_FUZZ_OPT=-O0 scripts/fuzz.sh 5   a quick build for a short run
#   ZB_FUZZ_JOBS=8 scripts/fuzz.sh 600  run eight targets side by side
#   scripts/fuzz.sh --seeds     rewrite tests/fuzz/corpus from the fixture builders
#   ZB_FUZZ_BUILD=build/asan scripts/fuzz.sh 5   the targets of a build folder
#                                           configured with them already
#                                           (test.sh's), not build/fuzz
set -euo pipefail
cd "$(dirname "$0")/.."

build="${ZB_FUZZ_BUILD:-build/fuzz}"
if [ -z "${ZB_FUZZ_BUILD:-}" ]; then
  # Line tables are enough for the sanitizers' reports. ZB_FUZZ_OPT=-O0 builds
  # a quarter faster for a short run, at fewer inputs a second; scripts/sweep.sh
  # builds this folder at -O1 again.
  opt="${ZB_FUZZ_OPT:--O1}"
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZB_FUZZ=ON -DZB_TESTS=OFF \
    -DZB_WERROR=ON -DCMAKE_CXX_FLAGS_DEBUG="$opt -g1" -DCMAKE_C_FLAGS_DEBUG="$opt -g1" >/dev/null
fi

if [ "${1:-}" = "--seeds" ]; then
  cmake --build "$build" --target make_seeds
  # Inputs kept from earlier findings ("regression-*") stay.
  find tests/fuzz/corpus -type f ! -name 'regression-*' -delete
  "$build/tests/fuzz/make_seeds" tests/fuzz/corpus
  exit 0
fi

cmake --build "$build" --target fuzz_targets
seconds="${1:-15}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# No log folder, no home folder: the targets never write outside the scratch.
export HOME="$scratch" TMPDIR="$scratch"
# The memory limit of every target; AddressSanitizer's quarantine (256 MB by
# default) would count freed memory against it.
memory_mb=512
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=32
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/fuzz/lsan-suppressions.txt"

# Text and XML targets, with the bytes of each input that come before the
# text (the markup target's box width and flags).
declare -A text_header=([animation]=0 [assetloader]=0 [collada]=0 [manifest]=0 [markup]=2 [metrics]=0
  [scenecoords]=0 [scenestate]=0 [settings]=0 [stringtable]=0)

input_seconds="${ZB_FUZZ_INPUT_SECONDS:-5}"
jobs="${ZB_FUZZ_JOBS:-1}"
# A run far past its time is ended: libFuzzer stops a slow input, but not a
# hang outside one.
wall_limit=$((seconds + 600))

# Runs one target; its log is $scratch/<name>.log, its verdict (one word)
# $scratch/<name>.result.
fuzz_one() {
  local name="$1" corpus="${1%_fuzz}" status=0 verdict
  local extra=()
  mkdir -p "$scratch/$corpus" "$scratch/artifacts/$corpus"
  cp -r "tests/fuzz/corpus/$corpus/." "$scratch/$corpus/"
  if [ -n "${text_header[$corpus]:-}" ]; then
    "$build/tests/fuzz/numeric_extremes" "${text_header[$corpus]}" "$scratch/$corpus"
    extra=(-dict=tests/fuzz/numeric.dict)
  fi
  timeout --verbose --kill-after=30 "$wall_limit" \
    "$build/tests/fuzz/$name" -max_total_time="$seconds" -rss_limit_mb="$memory_mb" \
    -malloc_limit_mb="$memory_mb" -timeout="$input_seconds" -print_final_stats=0 -close_fd_mask=1 \
    -artifact_prefix="$scratch/artifacts/$corpus/" "${extra[@]}" "$scratch/$corpus" >"$scratch/$name.log" 2>&1 ||
    status=$?
  if ((status == 0)); then
    verdict=clean
  elif grep -q "timeout: sending signal" "$scratch/$name.log"; then
    verdict=hung
  elif grep -q "ERROR: libFuzzer: timeout" "$scratch/$name.log"; then
    verdict=slow
  elif grep -qE "ERROR: libFuzzer: out-of-memory|allocation-size-too-big|requested allocation size .* exceeds|out of memory" \
    "$scratch/$name.log"; then
    verdict=out-of-memory
  elif ((status == 137)); then
    # SIGKILL from outside the run: on a machine short of memory, the kernel's.
    verdict=killed
  else
    verdict=crash
  fi
  echo "$verdict" >"$scratch/$name.result"
}

names=()
if (($# > 1)); then
  names=("${@:2}")
else
  for src in tests/fuzz/*_fuzz.cpp; do names+=("$(basename "$src" .cpp)"); done
fi
for name in "${names[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
  fuzz_one "$name" &
done
wait

declare -A explain=(
  [slow]="an input took longer than $input_seconds s"
  [out-of-memory]="an input made it hold more than $memory_mb MB"
  [killed]="it was killed from outside (exit 137; the system's out-of-memory killer?)"
  [hung]="it did not end within $wall_limit s"
  [crash]="a crash or a sanitizer report")
failed=()
for name in "${names[@]}"; do
  verdict="$(cat "$scratch/$name.result" 2>/dev/null || echo crash)"
  echo "== $name ($seconds s): $verdict"
  if [ "$verdict" = clean ]; then
    grep -E "^#[0-9]+.*DONE" "$scratch/$name.log" | tail -n 1 || true
    continue
  fi
  tail -n 60 "$scratch/$name.log"
  echo "$name failed: ${explain[$verdict]}"
  mkdir -p "$build/crashes"
  cp -r "$scratch/artifacts/${name%_fuzz}" "$build/crashes/" 2>/dev/null || true
  failed+=("$name ($verdict)")
done

if ((${#failed[@]})); then
  echo "fuzz failures (inputs in $build/crashes): ${failed[*]}"
  exit 1
fi
echo "fuzz: all targets clean"
