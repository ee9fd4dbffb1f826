"""write_report for several results, and a report that cannot be written
whole."""

import os
import subprocess
import sys

import numpy as np
import pytest

import morvane

DATA = np.random.default_rng(5).uniform(0.1, 1, size=(30, 3)).astype(np.float32)


def test_each_run_folder_holds_its_own_results_nodes(tmp_path):
    a = morvane.Trainer().train(DATA, 9, 3, 0.4, seed=1)
    b = morvane.Trainer().train(DATA, 4, 3, 0.4, seed=2)
    morvane.write_report(str(tmp_path / "both"), [a, b], [DATA, DATA])
    for k, r in enumerate((a, b), start=1):
        morvane.write_report(str(tmp_path / f"alone-{k}"), r, DATA)
        for table in ("nodes.tsv", "patterns.tsv"):
            alone = (tmp_path / f"alone-{k}" / "run-1" / table).read_text()
            assert (tmp_path / "both" / f"run-{k}" / table).read_text() == alone, (k, table)


# Run in a process of its own: a file size limit would also stop pytest's
# own files. Past the limit a write fails with EFBIG (SIGXFSZ ignored).
LIMITED = """
import resource, signal, sys
import numpy as np
import pytest
import morvane
data = np.random.default_rng(5).uniform(0.1, 1, size=(30, 3)).astype(np.float32)
som = morvane.Trainer().train(data, 9, 3, 0.4, seed=1)
signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
resource.setrlimit(resource.RLIMIT_FSIZE, (4096, resource.getrlimit(resource.RLIMIT_FSIZE)[1]))
try:
    morvane.write_report(sys.argv[1], som, data)
except ValueError as e:
    print(e)
"""


def test_a_page_cut_short_is_said_and_leaves_the_old_table_and_page(tmp_path):
    (tmp_path / "summary.tsv").write_text("earlier table")
    (tmp_path / "index.html").write_text("earlier page")
    done = subprocess.run([sys.executable, "-c", LIMITED, str(tmp_path)], env=os.environ, capture_output=True,
                          text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("error writing " + str(tmp_path / "index.html") + ": File too large"), done.stdout
    assert (tmp_path / "summary.tsv").read_text() == "earlier table"
    assert (tmp_path / "index.html").read_text() == "earlier page"


def test_a_table_that_cannot_take_its_name_leaves_the_old_page(tmp_path):
    # An immutable table: its temporary is written, the rename over it is
    # refused. The page must not be put in place of the old one alone.
    som = morvane.Trainer().train(DATA, 9, 3, 0.4, seed=1)
    (tmp_path / "summary.tsv").write_text("earlier table")
    (tmp_path / "index.html").write_text("earlier page")
    try:
        fixed = subprocess.run(["chattr", "+i", str(tmp_path / "summary.tsv")], capture_output=True).returncode == 0
    except FileNotFoundError:
        fixed = False
    if not fixed:
        pytest.skip("needs chattr +i (root, on a file system that has the flag)")
    try:
        with pytest.raises(ValueError, match=r"summary\.tsv"):
            morvane.write_report(str(tmp_path), som, DATA)
    finally:
        subprocess.run(["chattr", "-i", str(tmp_path / "summary.tsv")], check=True)
    assert (tmp_path / "summary.tsv").read_text() == "earlier table"
    assert (tmp_path / "index.html").read_text() == "earlier page"
