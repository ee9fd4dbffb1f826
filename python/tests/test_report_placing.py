"""write_report when a file cannot take its name at the last step (the
rename fails): the call raises, naming the file, and the page and table of
the report before are left as they were."""

import os
import pathlib
import subprocess
import sys
import textwrap

import pytest

LIBRARY = pathlib.Path(os.environ.get("MORVANE_BUILD_DIR", "build")) / "libmorvane_sync_log.so"

SCRIPT = textwrap.dedent("""
    import numpy as np, morvane
    data = np.random.default_rng(3).random((40, 3), dtype=np.float32)
    result = morvane.Trainer().train(data, nodes=9, iterations=3, eta0=0.5, seed=2)
    try:
        morvane.write_report("report", result, data)
        print("written")
    except ValueError as e:
        print("ValueError:", e)
""")


@pytest.mark.skipif(not LIBRARY.exists(), reason="the test build's preload library is not built")
@pytest.mark.parametrize("failing", ["run-1/nodes.tsv", "run-1/curve.tsv", "summary.tsv"])
def test_a_file_that_cannot_take_its_name_fails_the_call(tmp_path, failing):
    report = tmp_path / "report"
    report.mkdir()
    (report / "index.html").write_text("old page\n")
    (report / "summary.tsv").write_text("old table\n")
    preload = " ".join(filter(None, [os.environ.get("LD_PRELOAD"), str(LIBRARY)]))
    env = dict(os.environ, LD_PRELOAD=preload, MORVANE_FAIL_RENAME_TO=failing)
    done = subprocess.run([sys.executable, "-c", SCRIPT], cwd=tmp_path, capture_output=True, text=True, timeout=120,
                          env=env)
    assert done.stdout.startswith("ValueError:") and failing.rsplit("/", 1)[-1] in done.stdout, \
        done.stdout + done.stderr
    assert (report / "index.html").read_text() == "old page\n"
    assert (report / "summary.tsv").read_text() == "old table\n"
    assert not [p.name for p in report.rglob(".*")], "a temporary was left"
