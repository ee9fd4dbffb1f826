"""What the report checkers share: a fixture's run file and data written to
a folder and the program run on them with the report on, the report's
tables read, and the checks' outcome as the exit status."""
import csv
import os
import subprocess


def read_tsv(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f, delimiter="\t"))


def run_fixture(program, folder, fx, files, seed):
    """Writes fx's run records as f.run and each (name, text) of files into
    folder, and runs the program there on f.run, headless, with fx's options
    and keys and the report in folder/rep."""
    with open(os.path.join(folder, "f.run"), "w") as f:
        f.write(f"{len(fx['runs'])}\n" + "\n".join(fx["runs"]) + "\n")
    for name, text in files:
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    env = dict(os.environ, MORVANE_REPORT="rep", MORVANE_DISPLAY="headless", MORVANE_SEED=str(seed))
    return subprocess.run([program] + fx.get("args", []) + ["f.run"], cwd=folder, env=env,
                          input=fx.get("keys", b""), capture_output=True, timeout=120)


def main(fixtures, check, agreed):
    """Checks every fixture; prints each failure, or agreed when none."""
    failures = []
    for fx in fixtures:
        check(fx, failures)
    for f in failures:
        print("FAILED:", f)
    if not failures:
        print(agreed)
    return 1 if failures else 0
