#!/usr/bin/python3
"""Training through the Python module against the command-line program, on
the three benchmark workloads (side x side nodes, inputs, patterns).

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py build/morvane

Each workload trains k and 2k iterations both ways (best of five): the
difference is the cost of k iterations, the rest is the fixed cost of a run.
For the program that is the process start, reading the files and writing the
results; for the module, checking and copying the arrays in and out. The
per-run overhead of the module is also measured directly: train() with 0
iterations does everything but train."""

import os
import pathlib
import subprocess
import sys
import tempfile
import time

import numpy as np

import morvane

WORKLOADS = [(10, 2, 1000, 200), (40, 3, 10000, 10), (32, 784, 2000, 3)]  # side, inputs, patterns, k
REPEATS = 5


def best(f):
    times = []
    for _ in range(REPEATS):
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    program = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/morvane")
    env = dict(os.environ, MORVANE_DISPLAY="headless", MORVANE_SEED="1")
    print(f"{'workload':>18} {'k':>4} {'program k':>10} {'program 2k':>11} {'python k':>9} {'python 2k':>10} "
          f"{'prog/iter':>10} {'py/iter':>9} {'prog fixed':>10} {'py fixed':>9} {'py 0 iter':>10}")
    with tempfile.TemporaryDirectory() as folder:
        folder = pathlib.Path(folder)
        for side, inputs, patterns, k in WORKLOADS:
            data = np.random.default_rng(1).uniform(0, 1, size=(patterns, inputs))
            (folder / "p.txt").write_text("".join("%f\n" % v for v in data.ravel()))
            data = np.loadtxt(folder / "p.txt", dtype=np.float32).reshape(patterns, inputs)
            nodes = side * side

            def program_run(iterations):
                (folder / "b.run").write_text(f"1\nb.results p.txt RAMDOM b.weights {patterns} {iterations} "
                                              f"{inputs} {nodes} 0.3 b.dead\n")
                subprocess.run([program, "b.run"], cwd=folder, env=env, stdin=subprocess.DEVNULL, check=True)

            def python_run(iterations):
                morvane.Trainer().train(data, nodes, iterations, 0.3, seed=1)

            p1, p2 = best(lambda: program_run(k)), best(lambda: program_run(2 * k))
            y1, y2 = best(lambda: python_run(k)), best(lambda: python_run(2 * k))
            y0 = best(lambda: python_run(0))
            name = f"{side}x{side}x{inputs}x{patterns}"
            print(f"{name:>18} {k:>4} {p1:>10.4f} {p2:>11.4f} {y1:>9.4f} {y2:>10.4f} {(p2 - p1) / k:>10.5f} "
                  f"{(y2 - y1) / k:>9.5f} {2 * p1 - p2:>10.4f} {2 * y1 - y2:>9.4f} {y0:>10.5f}")
    print("seconds; fixed = the cost of a run beside its iterations; py 0 iter = train() with no iterations")


if __name__ == "__main__":
    main()
