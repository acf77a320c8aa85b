#!/usr/bin/env bash
# Writes the tests' synthetic Kallorine data set into a folder, so the engine can be
# tried without the original data: scripts/write-synthetic-data.sh /tmp/kallorine
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 <folder>" >&2; exit 1; }
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${CORVEXA_TOOLS_BUILD:-$top/build-tools}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVEXA_TESTS=ON -DCORVEXA_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target write_synthetic_dataset
"$build/tests/write_synthetic_dataset" "$1"
