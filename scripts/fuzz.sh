#!/usr/bin/env bash
# Builds one fuzz target with clang and libFuzzer and runs it for a while:
#   scripts/fuzz.sh <name> [seconds] [libFuzzer options...]
# (name as in tests/fuzz/<name>_fuzz.cpp). The build is optimised (-O1, line
# tables only) with the address and undefined-behaviour sanitizers, in
# build-fuzz (CORVEXA_FUZZ_BUILD), with CORVEXA_FUZZ_JOBS compile jobs (3).
# The corpus grows in build-fuzz/corpus/<name>; seeds come from the synthetic
# data set. A finding is left as build-fuzz/findings/<name>/crash-*: copy it into
# tests/fuzz/regressions/<name>/ with the fix, and the normal test build replays it.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 <name> [seconds] [libFuzzer options...]" >&2; exit 1; }
name=$1
seconds=${2:-300}
shift $(($# >= 2 ? 2 : 1))
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${CORVEXA_FUZZ_BUILD:-$top/build-fuzz}
jobs=${CORVEXA_FUZZ_JOBS:-3}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DCORVEXA_FUZZ=ON -DCORVEXA_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${name}_fuzz" write_fuzz_seeds
"$build/tests/write_fuzz_seeds" "$build/seeds" >/dev/null
mkdir -p "$build/corpus/$name" "$build/findings/$name" "$build/seeds/$name"
export SDL_VIDEO_DRIVER=dummy SDL_AUDIO_DRIVER=dummy
# ASan's default quarantine (256 MB) and its fill of every new block cost the
# whole-mission targets two thirds of their speed: each input allocates and
# frees a mission's worth of large blocks, so fresh pages were faulted in and
# filled for every one. A use after free of the input's own blocks is still
# caught with 16 MB.
# The targets write their inputs as files (and saves are synced to disk):
# in memory where there is a memory file system.
[ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16:max_malloc_fill_size=0}
"$build/tests/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
  -print_final_stats=1 -artifact_prefix="$build/findings/$name/" "$@" \
  "$build/corpus/$name" "$build/seeds/$name"
