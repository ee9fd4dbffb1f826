"""The module reads and writes numbers as the program does whatever locale
Python was given: a German locale (decimal comma) changes nothing of what
run_file reads (eta0, -n, -a), writes (files, report tables, pictures) or
what a Quality shows."""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import textwrap

import pytest

SCRIPT = textwrap.dedent("""
    import locale, sys, numpy as np, morvane
    if sys.argv[1] != "C":
        locale.setlocale(locale.LC_ALL, sys.argv[1])
        assert locale.localeconv()["decimal_point"] == ",", locale.localeconv()
    morvane.run_file("a.run", ["-n0.4", "-a0.3"])
    w = np.ones((4, 2), dtype=np.float32) / np.sqrt(2)
    print(repr(morvane.quality(w, np.array([[0.5, 0.25], [1, 0]], dtype=np.float32))))
""")

RUN = "1\nr.out RAMDOM/S RAMDOM w.out 20 3 2 4 0.2625 d.out\n"


@pytest.fixture(scope="module")
def german(tmp_path_factory):
    """A de_DE.UTF-8 locale made for the test, and the LOCPATH to find it."""
    where = tmp_path_factory.mktemp("locales")
    if shutil.which("localedef") is None or not pathlib.Path("/usr/share/i18n/locales/de_DE").exists():
        pytest.skip("no localedef or locale sources (Debian package locales)")
    made = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", str(where / "de_DE.UTF-8")],
                          capture_output=True, text=True)
    if not (where / "de_DE.UTF-8").exists():
        pytest.skip("localedef could not make de_DE.UTF-8: " + made.stderr)
    return str(where)


def run_in(folder, locale_name, locpath):
    folder.mkdir()
    (folder / "a.run").write_text(RUN)
    env = dict(os.environ, MORVANE_SEED="3", MORVANE_REPORT="rep", LOCPATH=locpath)
    done = subprocess.run([sys.executable, "-c", SCRIPT, locale_name], cwd=folder, env=env, capture_output=True,
                          text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_a_decimal_comma_locale_changes_nothing(tmp_path, german):
    plain = run_in(tmp_path / "c", "C", german)
    comma = run_in(tmp_path / "de", "de_DE.UTF-8", german)
    assert comma == plain
    assert re.search(r"QE \d+\.\d+, TE \d+\.\d+,", comma), comma
    for name in ("r.out", "w.out", "d.out", "rep/run-1/curve.tsv", "rep/run-1/nodes.tsv"):
        assert (tmp_path / "de" / name).read_bytes() == (tmp_path / "c" / name).read_bytes(), name
    # The tables and pages differ only in the wall time.
    summary = [(tmp_path / f / "rep/summary.tsv").read_text().splitlines() for f in ("c", "de")]
    assert [line.split("\t")[:-1] for line in summary[0]] == [line.split("\t")[:-1] for line in summary[1]]
    pages = [re.sub(r"[0-9.,]+ s</td>", "", (tmp_path / f / "rep/index.html").read_text()) for f in ("c", "de")]
    assert pages[0] == pages[1], "the page differs in more than the wall time"
