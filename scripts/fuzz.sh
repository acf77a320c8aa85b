#!/usr/bin/env bash
# Builds one fuzz target with clang and libFuzzer and runs it for a while:
#   scripts/fuzz.sh <name> [seconds]      (name as in tests/fuzz/<name>_fuzz.cpp)
# The corpus grows in build-fuzz/corpus/<name>; seeds come from the synthetic
# data set. A finding is left as build-fuzz/findings/<name>/crash-*: copy it into
# tests/fuzz/regressions/<name>/ with the fix, and the normal test build replays it.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 <name> [seconds]" >&2; exit 1; }
name=$1
seconds=${2:-300}
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${CORVEXA_FUZZ_BUILD:-$top/build-fuzz}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DCORVEXA_FUZZ=ON -DCORVEXA_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${name}_fuzz" write_fuzz_seeds
"$build/tests/write_fuzz_seeds" "$build/seeds" >/dev/null
mkdir -p "$build/corpus/$name" "$build/findings/$name" "$build/seeds/$name"
export SDL_VIDEO_DRIVER=dummy SDL_AUDIO_DRIVER=dummy
"$build/tests/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
  -artifact_prefix="$build/findings/$name/" "$build/corpus/$name" "$build/seeds/$name"
