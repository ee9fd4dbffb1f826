#!/usr/bin/env bash
# Installs what is missing (the tests' tools too), checks that every C++
# source is formatted, builds everything, and runs every test: once in a
# normal build and once under AddressSanitizer and UndefinedBehaviorSanitizer,
# the threaded parts under ThreadSanitizer, then the fuzzing, Valgrind and
# memory checks.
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
# ThreadSanitizer over what runs on several threads: the engine's tests, the
# platform's (the clean-up table) and the Python module's (run_file on
# several Python threads at once).
scripts/build.sh build-tsan -DMORVANE_SANITIZE=thread -DMORVANE_TESTS=ON -DMORVANE_BENCH=OFF
(cd build-tsan && ctest --output-on-failure -j "$jobs" -L 'engine|platform|python' &&
  ctest --output-on-failure -j "$jobs" -R 'FastPath|ThreadPool|KernelEnvironment')
# Fuzzing smoke runs, Valgrind memcheck and the memory of many runs.
scripts/ci-extra.sh build
# The README's Python install and examples, in a fresh virtual environment.
scripts/python-venv-check.sh
