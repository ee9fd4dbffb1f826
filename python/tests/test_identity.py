"""The module against the command-line program: the same data and settings
give the same files, byte for byte, and the same bits on every call."""

import shutil
import warnings

import numpy as np
import pytest

import morvane
from conftest import assert_same_text, dead_text, read_values, run_program, values_text


def read_back(array):
    """Weights as the next run of a run file reads them from the "%f" file."""
    rows, columns = array.shape
    words = values_text(array).encode().split()
    from conftest import _libc
    return np.array([_libc.strtof(w, None) for w in words], dtype=np.float32).reshape(rows, columns)


def record(n, patterns, weights, counts, eta0):
    return f"r{n}.results {patterns} {weights} r{n}.weights {counts} {eta0} r{n}.dead\n"


def sphere(folder, rows=60):
    return read_values(folder / "sphere.patterns", rows, 3)


def grid(folder):
    return read_values(folder / "grid.init", 36, 2)


def chain(folder, tr):
    d1 = tr.synthetic("C", 200)
    r1 = tr.train(d1, 36, 10, 0.5, weights=grid(folder), normalize=False)
    assert tr.T1 == 1200  # intervals of 300, 600 and 1200 steps over 2000 steps
    d2 = tr.synthetic("C", 200)
    return [r1, tr.train(d2, 36, 10, 0.1, weights=read_back(r1.weights), normalize=False)]


def big_patterns(folder):
    values = np.random.default_rng(4).uniform(-1, 1, size=(40, 8))
    (folder / "big.patterns").write_text("".join("%f\n" % v for v in values.ravel()))


FIXTURES = [
    dict(id="file weights",
         runs=[record(1, "sphere.patterns", "sphere.init", "60 50 3 16", 0.4)],
         python=lambda f, tr: [tr.train(sphere(f), 16, 50, 0.4, weights=read_values(f / "sphere.init", 16, 3))]),
    dict(id="random weights, the largest seed",
         runs=[record(1, "sphere.patterns", "RAMDOM", "60 30 3 25", 0.3)], env={"MORVANE_SEED": "65535"},
         python=lambda f, tr: [tr.train(sphere(f), 25, 30, 0.3, seed=65535)]),
    dict(id="density T",
         runs=[record(1, "RAMDOM/T", "grid.init", "150 8 2 36", 0.5)],
         python=lambda f, tr: [tr.train(morvane.synthetic("T", 150), 36, 8, 0.5, weights=grid(f),
                                        normalize=False)]),
    dict(id="density C",
         runs=[record(1, "RAMDOM/C", "grid.init", "150 8 2 36", 0.5)],
         python=lambda f, tr: [tr.train(morvane.synthetic("c", 150), 36, 8, 0.5, weights=grid(f),
                                        normalize=False)]),
    dict(id="density S, more inputs",
         runs=[record(1, "RAMDOM/s", "RAMDOM", "120 6 4 16", 0.5)], env={"MORVANE_SEED": "3"},
         python=lambda f, tr: [tr.train(morvane.synthetic("S", 120, seed=3, inputs=4, skip=16 * 4), 16, 6, 0.5,
                                        seed=3, normalize=False)]),
    dict(id="chained runs carry T1 and the random source", options=["-t300", "-T2", "-n0.4", "-a0.5"],
         trainer=dict(t=300, T=2, n=0.4, a=0.5),
         runs=[record(1, "RAMDOM/C", "grid.init", "200 10 2 36", 0.5),
               record(2, "RAMDOM/C", "r1.weights", "200 10 2 36", 0.1)],
         python=chain),
    dict(id="pattern count lowered by a short file",
         runs=[record(1, "sphere.patterns", "sphere.init", "80 20 3 16", 0.4)], notice="60  de  80 patrones leidos",
         python=lambda f, tr: [tr.train(sphere(f), 16, 20, 0.4, weights=read_values(f / "sphere.init", 16, 3))]),
    dict(id="1 x 1 map", runs=[record(1, "sphere.patterns", "RAMDOM", "60 10 3 3", 0.4)], env={"MORVANE_SEED": "5"},
         notice="Se usara una capa de salida de 1 por 1", warning="nodes=3 is not a square: the map is 1 x 1 (1 node)",
         python=lambda f, tr: [tr.train(sphere(f), 3, 10, 0.4, seed=5)]),
    dict(id="threaded map", prepare=big_patterns,
         runs=[record(1, "big.patterns", "RAMDOM", "40 3 8 4096", 0.3)],
         env={"MORVANE_SEED": "9", "MORVANE_THREADS": "4"},
         python=lambda f, tr: [tr.train(read_values(f / "big.patterns", 40, 8), 4096, 3, 0.3, seed=9, threads=4)]),
]


def python_runs(fx, folder):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        results = fx["python"](folder, morvane.Trainer(**fx.get("trainer", {})))
    return results, [str(w.message) for w in caught if w.category is UserWarning]


@pytest.mark.parametrize("fx", FIXTURES, ids=[fx["id"] for fx in FIXTURES])
def test_module_writes_what_the_program_writes(fx, folder, tmp_path_factory, monkeypatch):
    if "prepare" in fx:
        fx["prepare"](folder)
    in_process = tmp_path_factory.mktemp("run_file")
    for f in folder.iterdir():
        shutil.copy(f, in_process)
    run_text = f"{len(fx['runs'])}\n" + "".join(fx["runs"])
    stderr = run_program(folder, run_text, fx.get("options", ()), fx.get("env"))

    results, notices = python_runs(fx, folder)
    for n, r in enumerate(results, start=1):
        assert_same_text(values_text(r.weights), (folder / f"r{n}.weights").read_text(), f"run {n} weights")
        assert_same_text(values_text(r.activations), (folder / f"r{n}.results").read_text(), f"run {n} results")
        assert_same_text(dead_text(r.dead), (folder / f"r{n}.dead").read_text(), f"run {n} dead")
        assert r.weights.shape == (r.side * r.side, r.weights.shape[1])
        assert r.winners.shape == (r.activations.shape[0],)
    if "notice" in fx:
        assert fx["notice"] in stderr
    assert notices == ([fx["warning"]] if "warning" in fx else [])
    if fx["id"] == "threaded map":
        # The count is the fastest of those timed, up to the 4 asked for.
        assert 1 <= results[0].threads <= 4

    again, _ = python_runs(fx, folder)
    for r, s in zip(results, again):
        for name in ("weights", "activations", "dead", "winners"):
            assert getattr(r, name).tobytes() == getattr(s, name).tobytes(), name

    # The whole run file in-process gives the same files.
    (in_process / "test.run").write_text(run_text)
    monkeypatch.chdir(in_process)
    monkeypatch.delenv("MORVANE_SEED", raising=False)
    for key, value in fx.get("env", {}).items():
        monkeypatch.setenv(key, value)
    morvane.run_file("test.run", fx.get("options", []))
    for n in range(1, len(fx["runs"]) + 1):
        for ext in ("weights", "results", "dead"):
            assert_same_text((in_process / f"r{n}.{ext}").read_text(), (folder / f"r{n}.{ext}").read_text(),
                             f"r{n}.{ext}")


def test_winners_are_the_nearest_nodes_of_the_last_presentation(folder):
    r = morvane.Trainer().train(sphere(folder), 16, 5, 0.4, seed=2)
    # Each pattern's winner has the highest activation of its row among unit
    # vectors (nearest = most aligned), up to rounding.
    best = r.activations.argmax(axis=1)
    assert (r.activations[np.arange(60), r.winners] >= r.activations[np.arange(60), best] - 1e-5).all()
    assert r.dead.dtype == bool and r.winners.dtype == np.int64


def test_a_fresh_trainer_starts_from_t(folder):
    """The chain's second run differs when T1 does not carry over, so the
    chain fixture above shows that it does."""
    r1, r2 = chain(folder, morvane.Trainer(t=300, T=2, n=0.4, a=0.5))
    d2 = morvane.synthetic("C", 400)[200:]  # what the chain's trainer drew second
    tr = morvane.Trainer()
    assert np.array_equal(np.concatenate([tr.synthetic("C", 200), tr.synthetic("C", 200)]),
                          morvane.synthetic("C", 400))
    fresh = morvane.Trainer(t=300, T=2, n=0.4, a=0.5).train(d2, 36, 10, 0.1, weights=read_back(r1.weights),
                                                            normalize=False)
    assert fresh.weights.tobytes() != r2.weights.tobytes()


def test_a_trainer_reads_the_environment_once_when_made(folder, monkeypatch):
    """One Trainer is one program start: what the environment said then holds
    for every train(); a screen's settings are not a trainer's to check."""
    # Weights as drawn: after a few iterations of the wide neighbourhood,
    # every seed's map is the same.
    want = morvane.Trainer().train(sphere(folder), 16, 0, 0.4, seed=7)
    assert morvane.Trainer().train(sphere(folder), 16, 0, 0.4, seed=8).weights.tobytes() != want.weights.tobytes()
    monkeypatch.setenv("MORVANE_SEED", "7")
    monkeypatch.setenv("MORVANE_SNAPSHOTS", str(folder / "no" / "pics"))
    tr = morvane.Trainer()
    monkeypatch.setenv("MORVANE_SEED", "not a seed")
    for _ in range(2):
        assert tr.train(sphere(folder), 16, 0, 0.4).weights.tobytes() == want.weights.tobytes()


def test_arrays_own_their_memory_and_inputs_are_left_alone(folder):
    data = sphere(folder) * 3.0
    before = data.copy()
    r = morvane.Trainer().train(data, 16, 2, 0.4, seed=1)
    assert np.array_equal(data, before)
    for a in (r.weights, r.activations, r.dead, r.winners):
        assert a.flags.owndata and a.flags.writeable and a.flags.c_contiguous
    # Any real array: float64, Fortran order, integers, nested lists give the same map.
    same = [np.asfortranarray(data.astype(np.float64)), data.tolist()]
    for d in same:
        assert morvane.Trainer().train(d, 16, 2, 0.4, seed=1).weights.tobytes() == r.weights.tobytes()
    ints = np.array([[1, 2, 3], [3, 0, 1]], dtype=np.int16)
    assert morvane.Trainer().train(ints, 4, 2, 0.4, seed=1).weights.tobytes() == \
        morvane.Trainer().train(ints.astype(np.float32), 4, 2, 0.4, seed=1).weights.tobytes()
