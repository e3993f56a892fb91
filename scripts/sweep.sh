#!/usr/bin/env bash
# Scaling sweep of the readers with a fuzz target: each seed grown along one
# structure at a time (an element, attribute, list, line or word of a text; a
# chunk, segment, box, page, field, entry or row of a binary format), or with
# an opener left open and repeated in one text or value, a referenced
# structure grown with its references, bytes between and after a binary
# format's structures, malformed UTF-8 before a word's repeats, font tags of
# a face each (or of folders, or of one large file spelled many ways), lines
# a builder appends, tags spelled in overlong UTF-8, or ids of one std::hash
# value, at two sizes, four times the repeats apart, each run alone with its
# fastest time and peak bytes measured. A pair that passes
# climbs to larger sizes while the larger costs under 32 times the time
# floor or its cost grew faster than the file. A reader fails when its time
# or peak grows more than twice as fast as the file between the two (costs
# under 5 ms and 2 MiB count as that floor) and again at each of two larger
# sizes, or when a grown input crashes it, runs
# past the time limit or holds more than the memory limit. It runs the fuzz
# build (build/fuzz, as scripts/fuzz.sh makes it, or ZB_FUZZ_BUILD's folder),
# which must be optimised:
# unoptimised, the coverage-instrumented loops of a reader cost more than the
# search through libc that makes it quadratic, and hide it. The rule and the
# mutations are in scripts/sweep.py; failing inputs are kept in the build
# folder's sweep-failures.
#   scripts/sweep.sh [target...]          a short sweep: two seeds a target,
#                                         three mutations each, and every shape
#                                         of its three smallest seeds, from
#                                         about 8 and 32 KB
#   scripts/sweep.sh --long [target...]   every seed and mutation, from about
#                                         64 and 256 KB or more (the seed's size)
#   scripts/sweep.sh --all                every mutation of every seed
#   scripts/sweep.sh --long --small-kb 16 y3d   a quicker long run of one target
#   scripts/sweep.sh --long --match '<node>' collada   only those mutations
#   ZB_SWEEP_JOBS=8 scripts/sweep.sh --long   inputs run side by side
#   ZB_SWEEP_VERBOSE=1 scripts/sweep.sh   also print the pairs that passed
#   ZB_FUZZ_BUILD=build/asan scripts/sweep.sh   the targets of a build folder
#                                         configured with them at -O1 (test.sh's)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${ZB_FUZZ_BUILD:-build/fuzz}"
if [ -z "${ZB_FUZZ_BUILD:-}" ]; then
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZB_FUZZ=ON -DZB_TESTS=OFF \
    -DZB_WERROR=ON -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" >/dev/null
fi
cmake --build "$build" --target fuzz_targets >/dev/null
rm -rf "$build/sweep-failures"
exec python3 scripts/sweep.py --jobs "${ZB_SWEEP_JOBS:-2}" --build "$build" --keep "$build/sweep-failures" "$@"
