#!/usr/bin/env bash
# Installs what building and running the program need, builds the program
# alone (no tests, no benchmarks), and trains the bundled example in batch
# mode.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh program
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_TESTS=OFF -DMORVANE_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" --target morvane
cd examples
MORVANE_DISPLAY=${MORVANE_DISPLAY:-headless} ../build/morvane square.run < /dev/null
echo "Trained: see examples/square.weights, square.results and square.dead"
