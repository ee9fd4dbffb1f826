#!/usr/bin/env bash
# Checks beyond the test suites, for hostile input and resources:
#   1. every reader fuzzed for a short fixed time (clang, libFuzzer, ASan, UBSan);
#   2. the test programs that open no window, the corpus replays and one
#      whole program run under Valgrind memcheck;
#   3. the memory of a run file of 1000 small runs against one of 10 runs.
# Usage: scripts/ci-extra.sh [normal build folder, default build]
# FUZZ_SECONDS sets the time per fuzz target (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath -m "${1:-build}")
fuzz_seconds=${FUZZ_SECONDS:-20}
jobs=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ -x "$build/morvane" ] || scripts/build.sh "$build"

# --- 1. Fuzzing -------------------------------------------------------------
echo "== fuzz build (clang)"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DMORVANE_FUZZ=ON -DMORVANE_BENCH=OFF >/dev/null
targets=()
for src in tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
cmake --build build-fuzz -j "$jobs" --target "${targets[@]}" >/dev/null

echo "== fuzzing ${targets[*]} for ${fuzz_seconds}s each"
# The corpus is copied: libFuzzer adds what it finds to its first folder.
# Paths are absolute, since a target may change its working folder.
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/corpus/$t"
  cp tests/fuzz/corpus/"$t"/* "$work/corpus/$t/"
  "$root/build-fuzz/$t" "$work/corpus/$t" -max_total_time="$fuzz_seconds" -timeout=10 -close_fd_mask=2 \
    -print_final_stats=1 -artifact_prefix="$work/$t-" >"$work/$t.log" 2>&1 &
  pids+=($!)
done
fuzz_failed=0
for k in "${!targets[@]}"; do
  t=${targets[$k]}
  if wait "${pids[$k]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log")
    echo "   $t: ${runs:-?} executions, no crash"
  else
    fuzz_failed=1
    echo "   $t: FAILED"
    grep -E "ERROR|SUMMARY|#[0-9]+ 0x" "$work/$t.log" | head -30 || tail -30 "$work/$t.log"
    mkdir -p build-fuzz/artifacts
    for a in "$work/$t"-*; do
      [ -e "$a" ] || continue
      cp "$a" build-fuzz/artifacts/
      echo "   input kept as build-fuzz/artifacts/$(basename "$a") (replay: build-fuzz/$t <file>)"
    done
  fi
done
[ "$fuzz_failed" -eq 0 ] || exit 1

# --- 2. Valgrind memcheck ---------------------------------------------------
echo "== valgrind memcheck"
vg=(valgrind -q --error-exitcode=1 --leak-check=full --suppressions="$root/scripts/valgrind.supp")
memcheck() {
  local what=$1; shift
  if "${vg[@]}" "$@" >"$work/vg.log" 2>&1; then
    echo "   $what: clean"
  else
    echo "   $what: FAILED"
    grep -E "^==[0-9]+==" "$work/vg.log" | head -60 || tail -60 "$work/vg.log"
    exit 1
  fi
}
memcheck test_net "$build/test_net"
memcheck test_display "$build/test_display"
memcheck test_driver "$build/test_driver"
# The window tests need SDL, valgrind cannot stop and continue a process
# group the way the suspend test does, and under it the arrow split over two
# reads takes longer than the lone-Esc wait.
memcheck test_platform "$build/test_platform" --gtest_filter='-*Window*:Terminal.Suspend*:Terminal.AnArrowWhoseBytesComeInTwoReads*'
for t in "${targets[@]}"; do
  if [ -x "$build/${t}_replay" ]; then memcheck "$t corpus" "$build/${t}_replay" "$root/tests/fuzz/corpus/$t"; fi
done
mkdir "$work/examples"
cp examples/*.run examples/*.init examples/*.patterns "$work/examples/"
(cd "$work/examples" && export MORVANE_DISPLAY=headless && memcheck "morvane chain.run" "$build/morvane" chain.run </dev/null)

# --- 3. Memory over many runs -----------------------------------------------
echo "== peak memory: 10 runs against 1000 runs"
mkdir "$work/mem"
cd "$work/mem"
printf '%s\n' 3 4 1 0 0 2 7 > short.patterns  # 3 of the 5 patterns asked for: rows given back all the same
write_runs() {
  echo "$1"
  for ((k = 0; k < $1; k++)); do
    if ((k % 2)); then
      echo "m.results short.patterns RAMDOM m.weights 5 3 2 16 0.3 m.dead"
    else
      echo "m.results RAMDOM/C RAMDOM m.weights 50 5 2 30 0.3 m.dead"
    fi
  done
}
peak_kb() {
  if [ -x /usr/bin/time ]; then
    MORVANE_DISPLAY=headless /usr/bin/time -f %M -o peak.txt "$build/morvane" "$1" </dev/null >/dev/null 2>&1
    cat peak.txt
  elif command -v python3 >/dev/null; then
    MORVANE_DISPLAY=headless python3 -c '
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$build/morvane" "$1"
  fi
}
write_runs 10 > r10.run
write_runs 1000 > r1000.run
small=$(peak_kb r10.run)
large=$(peak_kb r1000.run)
if [ -z "$small" ] || [ -z "$large" ]; then
  echo "   skipped: neither /usr/bin/time nor python3 is there to measure"
else
  echo "   peak RSS: ${small} kB for 10 runs, ${large} kB for 1000 runs"
  # Flat means within 2 MB: a leak of one run's blocks would add far more.
  if ((large > small + 2048)); then
    echo "   FAILED: memory grows with the number of runs"
    exit 1
  fi
fi
echo "== ci-extra: all passed"
