#!/bin/bash
# The training figures that matter for the engine's speed, for a before and
# an after morvane_bench, run alternately (before, after, before, ...) so that
# a busy host slows both alike; each row's median over the rounds.
#   before_after.sh BEFORE_BENCH AFTER_BENCH [ROUNDS=5] [OUT_DIR=/tmp/before_after]
# Both binaries need the BM_Phase rows (bench/train_bench.cpp).
set -u
before=$1; after=$2; rounds=${3:-5}; out=${4:-/tmp/before_after}
mkdir -p "$out"
# 32x32x784 on one thread and all cores (mixed, small squares, wide),
# 64x64x784 on 1 and 15 threads, 10x10x2 and 40x40x3 on one thread and all,
# and runs side by side.
filter='BM_Train/side:(10|40|32)/.*kernel:3/threads:(1|0)/|BM_Phase/|BM_Threads/side:(32|64)/.*threads:(1|15)/|BM_SideBySide'
for r in $(seq 1 "$rounds"); do
  for which in before after; do
    bin=$before; [ "$which" = after ] && bin=$after
    "$bin" --benchmark_filter="$filter" --benchmark_out="$out/$which.$r.json" --benchmark_out_format=json >/dev/null 2>&1
  done
  echo "round $r done $(date +%T) load $(cut -d' ' -f1 /proc/loadavg)"
done
/usr/bin/python3 - "$out" "$rounds" <<'PY'
import json, sys, statistics
out, rounds = sys.argv[1], int(sys.argv[2])
def rows(which):
    got = {}
    for r in range(1, rounds + 1):
        try:
            data = json.load(open(f"{out}/{which}.{r}.json"))
        except Exception:
            continue
        for b in data["benchmarks"]:
            for key in ("ns_per_node_input", "slowest_ms", "threads", "identical", "vs_alone"):
                if key in b and not (key == "threads" and b["name"].startswith("BM_SideBySide")):
                    got.setdefault((b["name"], key), []).append(b[key])
    return got
bf, af = rows("before"), rows("after")
names = []
for (n, k) in list(bf) + list(af):
    if n not in names: names.append(n)
print(f"{'row':100s} {'figure':18s} {'before':>10s} {'after':>10s} {'after/before':>12s}  (medians; spread min-max)")
for n in names:
    for k in ("ns_per_node_input", "slowest_ms", "vs_alone", "threads", "identical"):
        b, a = bf.get((n, k)), af.get((n, k))
        if not b and not a: continue
        mb = statistics.median(b) if b else float("nan"); ma = statistics.median(a) if a else float("nan")
        ratio = ma / mb if b and a and mb else float("nan")
        spread = f"[{min(b):.4g}-{max(b):.4g}] [{min(a):.4g}-{max(a):.4g}]" if b and a else ""
        print(f"{n[:100]:100s} {k:18s} {mb:10.4g} {ma:10.4g} {ratio:12.3f}  {spread}")
PY
# Within the after binary alone: one share per thread against smaller
# chunks, alternated in one process (round by round), and the sweep table.
if "$after" --benchmark_list_tests --benchmark_filter=BM_OwnedVsChunked 2>/dev/null | grep -q .; then
  for r in $(seq 1 "$rounds"); do
    "$after" --benchmark_filter='BM_OwnedVsChunked' 2>/dev/null | grep ^BM_ | sed 's/iterations:1//'
  done | /usr/bin/python3 "$(dirname "$0")/paired_table.py"
fi

