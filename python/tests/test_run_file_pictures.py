"""run_file keeps a picture of every control panel in MORVANE_SNAPSHOTS, the
same pictures as the program's."""

import os
import subprocess

import morvane
from conftest import PROGRAM

RUN = "1\nr.results RAMDOM/S RAMDOM r.weights 30 4 2 9 0.3 r.dead\n"


def test_run_file_keeps_the_programs_pictures(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "a.run").write_text(RUN)
    monkeypatch.setenv("MORVANE_SEED", "2")
    monkeypatch.setenv("MORVANE_SNAPSHOTS", "py")
    morvane.run_file("a.run", ["-M2"])
    env = dict(os.environ, MORVANE_DISPLAY="headless", MORVANE_SNAPSHOTS="program")
    subprocess.run([PROGRAM, "-M2", "a.run"], env=env, stdin=subprocess.DEVNULL, capture_output=True, check=True)
    pictures = sorted(os.listdir("program"))
    assert pictures == ["00001.png", "00002.png"]
    assert sorted(os.listdir("py")) == pictures
    for name in pictures:
        assert (tmp_path / "py" / name).read_bytes() == (tmp_path / "program" / name).read_bytes(), name
