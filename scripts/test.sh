#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer and runs them.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${CORVEXA_TEST_BUILD:-$top/build-test}
jobs=$(nproc 2>/dev/null || echo 2)
python3 "$top/scripts/check-layers.py" "$top"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVEXA_SANITIZE=ON -DCORVEXA_BENCH=OFF
cmake --build "$build" -j "$jobs"
cd "$build" && ctest --output-on-failure -j "$jobs" "$@"
