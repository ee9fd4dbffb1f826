#!/usr/bin/env bash
# Installs what is missing, builds, and trains the bundled example in batch mode.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build
cd examples
MORVANE_DISPLAY=${MORVANE_DISPLAY:-headless} ../build/morvane square.run < /dev/null
echo "Trained: see examples/square.weights, square.results and square.dead"
