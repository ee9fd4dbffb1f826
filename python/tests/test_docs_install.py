"""The README's Python example and the install target do what they say."""

import os
import pathlib
import pydoc
import re
import shutil
import subprocess
import sys

import pytest

import morvane
from conftest import EXAMPLES, SOURCE_DIR, assert_same_text, run_program


def readme_example():
    text = (SOURCE_DIR / "README.md").read_text()
    section = text[text.index("## Python"):]
    block = re.search(r"this trains the map of `sphere.run`.*?\n\n((?:    [^\n]*\n)+)", section, re.S).group(1)
    return "".join(line[4:] + "\n" for line in block.splitlines())


def test_readme_example_writes_what_the_program_writes(tmp_path, folder):
    shutil.copytree(EXAMPLES, tmp_path / "ex")
    done = subprocess.run([sys.executable, "-c", readme_example()], cwd=tmp_path / "ex", capture_output=True,
                          text=True)
    assert done.returncode == 0, done.stderr
    run_program(folder, (EXAMPLES / "sphere.run").read_text())
    assert_same_text((tmp_path / "ex" / "sphere.weights").read_text(), (folder / "sphere.weights").read_text(),
                     "sphere.weights")


@pytest.mark.skipif("MORVANE_BUILD_DIR" not in os.environ, reason="needs the CMake build folder")
def test_install_puts_the_module_beside_the_program(tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", os.environ["MORVANE_BUILD_DIR"], "--prefix", str(prefix)], check=True,
                   capture_output=True)
    assert (prefix / "bin" / "morvane").exists()
    site = prefix / os.environ["MORVANE_PYTHON_DIR"]
    env = dict(os.environ, PYTHONPATH=str(site))
    done = subprocess.run([sys.executable, "-c", "import morvane; print(morvane.__file__); "
                           "print(morvane.synthetic('S', 3).shape)"], cwd=tmp_path, env=env, capture_output=True,
                          text=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [str(next(site.glob("morvane*.so"))), "(3, 2)"]


def test_help_documents_every_call():
    page = pydoc.render_doc(morvane, renderer=pydoc.plaintext)
    for name in ("Trainer", "train", "synthetic", "run_file", "Result", "quality", "Quality", "umatrix", "weights", "activations", "dead",
                 "winners", "normalize", "seed", "threads", "read_patterns", "project", "write_report", "progress",
                 "labels", "node_labels", "purity"):
        assert name in page
    for f in (morvane.Trainer.train, morvane.Trainer.synthetic, morvane.synthetic, morvane.run_file,
              morvane.quality, morvane.read_patterns, morvane.project, morvane.write_report):
        assert len(f.__doc__.splitlines()) > 3
