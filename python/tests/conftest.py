"""Shared helpers: the command-line program on a run file, and the files it
writes as the module's arrays would be written."""

import csv
import ctypes
import io
import os
import pathlib
import subprocess

import numpy as np
import pytest

SOURCE_DIR = pathlib.Path(os.environ.get("MORVANE_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
EXAMPLES = SOURCE_DIR / "examples"
PROGRAM = os.environ.get("MORVANE_BINARY", str(SOURCE_DIR / "build" / "morvane"))

_libc = ctypes.CDLL(None)
_libc.strtof.restype = ctypes.c_float
_libc.strtof.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_char_p)]


def read_values(path, rows, columns):
    """The numbers of a data file as the program reads them (strtof, one
    rounding from the decimal text), shaped (rows, columns)."""
    words = pathlib.Path(path).read_bytes().split()
    values = np.array([_libc.strtof(w, None) for w in words[: rows * columns]], dtype=np.float32)
    return values.reshape(rows, columns)


def values_text(array):
    """An array as the weights and results files hold it."""
    return "".join("%f\n" % float(v) for v in np.asarray(array, dtype=np.float32).ravel())


def dead_text(dead):
    return "".join("%d " % int(d) for d in dead)


def run_program(folder, run_text, options=(), env=None):
    """Runs the program on run_text in folder, headless with no keys; returns
    its standard error."""
    folder = pathlib.Path(folder)
    (folder / "test.run").write_text(run_text)
    full_env = dict(os.environ, MORVANE_DISPLAY="headless")
    full_env.pop("MORVANE_SEED", None)
    full_env.pop("MORVANE_SNAPSHOTS", None)
    full_env.update(env or {})
    done = subprocess.run([PROGRAM, *options, "test.run"], cwd=folder, env=full_env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    return done.stderr


def read_tsv(path):
    """The rows of a table the report writes, as dicts by column name."""
    return list(csv.DictReader(io.StringIO(pathlib.Path(path).read_text()), delimiter="\t"))


@pytest.fixture
def folder(tmp_path):
    for name in ("sphere.patterns", "sphere.init", "grid.init"):
        (tmp_path / name).write_bytes((EXAMPLES / name).read_bytes())
    return tmp_path


def assert_same_text(got, want, what):
    """Fails naming the first line that differs. A plain assert on two long
    texts makes pytest build a diff of them, which takes longer than the
    test's time limit: the failure would show as a timeout."""
    if got == want:
        return
    got_lines, want_lines = got.splitlines(), want.splitlines()
    for k, (g, w) in enumerate(zip(got_lines, want_lines)):
        if g != w:
            raise AssertionError(f"{what}: line {k + 1} is {g[:80]!r}, not {w[:80]!r}")
    raise AssertionError(f"{what}: {len(got_lines)} lines, not {len(want_lines)}")
