#!/usr/bin/env bash
# Builds a Release corvexa and starts it with the given arguments (for example -d <data folder>).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${CORVEXA_RUN_BUILD:-$top/build}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVEXA_TESTS=OFF -DCORVEXA_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target corvexa
exec "$build/bin/corvexa" "$@"
