#!/usr/bin/env bash
# Installs what is missing (the tests' tools too), checks that every C++
# source is formatted, builds everything, and runs every test: once in a
# normal build and once under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the fuzzing, Valgrind and memory checks.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# Every C++ source as the formatter has it.
scripts/format.sh --check
jobs=$(nproc)
# The tests and benchmarks are asked for by name: scripts/example.sh may have
# configured the same folder for the program alone.
scripts/build.sh build -DMORVANE_TESTS=ON -DMORVANE_BENCH=ON
(cd build && ctest --output-on-failure -j "$jobs")
scripts/build.sh build-asan -DMORVANE_SANITIZE=ON -DMORVANE_BENCH=OFF
(cd build-asan && ctest --output-on-failure -j "$jobs" -LE nosan)
# Fuzzing smoke runs, Valgrind memcheck and the memory of many runs.
scripts/ci-extra.sh build
# The README's Python install and examples, in a fresh virtual environment.
scripts/python-venv-check.sh
