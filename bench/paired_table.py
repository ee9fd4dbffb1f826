# Medians over several runs of BM_OwnedVsChunked lines (console output, on
# standard input), one row per benchmark: before_after.sh pipes them here.
import re
import statistics
import sys

rows = {}
for line in sys.stdin:
    name = line.split()[0]
    for k, v in re.findall(r"(\w+)=([0-9.]+[kmu]?)", line):
        mult = {"k": 1e3, "m": 1e-3, "u": 1e-6}.get(v[-1], 1)
        rows.setdefault(name, {}).setdefault(k, []).append(float(v.rstrip("kmu")) * mult)
print()
print(f"{'BM_OwnedVsChunked (median of runs)':45s} {'owned us/step':>14s} {'chunked us/step':>16s} "
      f"{'chunked/owned':>14s} {'threads':>8s} identical")
for n, f in rows.items():
    med = lambda k: statistics.median(f[k])
    print(f"{n:45s} {med('owned_us_per_step'):14.2f} {med('chunked_us_per_step'):16.2f} "
          f"{med('chunked_over_owned'):14.3f} {med('threads'):8.0f} {min(f['identical']):.0f}")
