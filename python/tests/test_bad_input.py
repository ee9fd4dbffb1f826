"""Bad input raises ValueError or TypeError naming what is wrong, and never
brings the interpreter down."""

import re
import threading
import warnings

import numpy as np
import pytest

import morvane

GOOD = np.random.default_rng(0).uniform(0.1, 1, size=(10, 3)).astype(np.float32)


def train(data=GOOD, nodes=4, iterations=2, eta0=0.3, **kw):
    return morvane.Trainer().train(data, nodes, iterations, eta0, **kw)


def with_value(index, value, dtype=np.float64):
    d = GOOD.astype(dtype)
    d.flat[index] = value
    return d


BAD = [
    ("1-dimensional data", lambda: train(GOOD[0]), ValueError, r"data: needs a 2-dimensional array \(patterns, inputs\); it has shape \(3,\)"),
    ("3-dimensional data", lambda: train(GOOD[None]), ValueError, r"it has shape \(1, 10, 3\)"),
    ("NaN in data", lambda: train(with_value(4, np.nan)), ValueError, r"data: value 5 \(pattern 1, input 1\) is not a finite number \(nan\)"),
    ("infinity in data", lambda: train(with_value(0, -np.inf)), ValueError, r"value 1 \(pattern 0, input 0\) is not a finite number \(-inf\)"),
    ("beyond float32", lambda: train(with_value(29, 1e39)), ValueError, r"value 30 \(pattern 9, input 2\) is not a finite number \(inf\)"),
    ("no patterns", lambda: train(np.zeros((0, 3))), ValueError, r"patterns \(rows of data\): 0 is outside 1\.\.16383"),
    ("no inputs", lambda: train(np.zeros((4, 0))), ValueError, r"inputs \(columns of data\): 0 is outside 1\.\.16383"),
    ("too many patterns", lambda: train(np.ones((16384, 1))), ValueError, r"patterns \(rows of data\): 16384 is outside 1\.\.16383"),
    ("too many inputs", lambda: train(np.ones((1, 16384))), ValueError, r"inputs \(columns of data\): 16384 is outside"),
    ("strings", lambda: train(np.array([["1", "2"]])), TypeError, r"data: needs an array of real numbers; it holds dtype <U1"),
    ("complex", lambda: train(GOOD.astype(complex)), TypeError, r"dtype complex128"),
    ("booleans", lambda: train(GOOD > 0.5), TypeError, r"dtype bool"),
    ("objects", lambda: train([[1.0, None], [2.0, 3.0]]), TypeError, r"data: needs an array of real numbers; it holds dtype object"),
    ("ragged lists", lambda: train([[1.0, 2.0], [3.0]]), TypeError, r"data: cannot be read as an array of numbers"),
    ("not an array", lambda: train("patterns.txt"), TypeError, r"data: needs an array of real numbers"),
    ("no nodes", lambda: train(nodes=0), ValueError, r"nodes: 0 is outside 1\.\.16383"),
    ("negative nodes", lambda: train(nodes=-4), ValueError, r"nodes: -4 is outside 1\.\.16383"),
    ("too many nodes", lambda: train(nodes=16384), ValueError, r"nodes: 16384 is outside 1\.\.16383"),
    ("huge nodes", lambda: train(nodes=2**70), ValueError, r"nodes: 1180591620717411303424 is outside"),
    ("fractional nodes", lambda: train(nodes=4.5), TypeError, r"incompatible function arguments"),
    ("iterations beyond 16 bits", lambda: train(iterations=32768), ValueError, r"iterations: 32768 is outside -32768\.\.32767"),
    ("NaN eta0", lambda: train(eta0=float("nan")), ValueError, r"eta0: nan is not a finite number"),
    ("infinite eta0", lambda: train(eta0=float("inf")), ValueError, r"eta0: inf is not a finite number"),
    ("weights of the unsquared count", lambda: train(nodes=10, weights=np.ones((10, 3))), ValueError,
     r"weights: a 3 x 3 map of 3 inputs needs shape \(9, 3\); it has \(10, 3\)"),
    ("weights of other inputs", lambda: train(weights=np.ones((4, 2))), ValueError, r"needs shape \(4, 3\); it has \(4, 2\)"),
    ("NaN in weights", lambda: train(weights=with_value(7, np.nan)[:4]), ValueError,
     r"weights: value 8 \(node 2, input 1\) is not a finite number \(nan\)"),
    ("string weights", lambda: train(weights="RAMDOM"), TypeError, r"weights: needs an array of real numbers"),
    ("seed not an integer", lambda: train(seed="7"), TypeError, r"incompatible function arguments"),
    ("seed beyond 16 bits", lambda: train(seed=70000), ValueError, r"^seed=70000: not a whole number from 0 to 65535$"),
    ("negative seed", lambda: train(seed=-1), ValueError, r"^seed=-1: not a whole number from 0 to 65535$"),
    ("synthetic seed beyond 16 bits", lambda: morvane.synthetic("S", 5, seed=65536), ValueError,
     r"^seed=65536: not a whole number from 0 to 65535$"),
    ("no threads", lambda: train(threads=0), ValueError, r"threads: 0 is below 1"),
    ("t of 0", lambda: morvane.Trainer(t=0), ValueError, r"t: the learning time interval must be at least 1 step"),
    ("T of 0", lambda: morvane.Trainer(T=0), ValueError, r"T: the learning time interval increase factor must be at least 1"),
    ("t beyond 16 bits", lambda: morvane.Trainer(t=40000), ValueError, r"t: 40000 is outside -32768\.\.32767"),
    ("unknown density", lambda: morvane.synthetic("X", 5), ValueError, r'density: "X" is not one of T, C, S'),
    ("density of two letters", lambda: morvane.synthetic("TC", 5), ValueError, r'density: "TC" is not one of T, C, S'),
    ("no synthetic points", lambda: morvane.synthetic("T", 0), ValueError, r"n: 0 is outside 1\.\.16383"),
    ("one synthetic input", lambda: morvane.synthetic("T", 5, inputs=1), ValueError,
     r"inputs: synthetic patterns need at least 2 inputs; asked for 1"),
    ("negative skip", lambda: morvane.synthetic("T", 5, skip=-1), ValueError, r"skip: -1 is outside"),
    ("trainer's unknown density", lambda: morvane.Trainer().synthetic("Q", 5), ValueError, r'"Q" is not one of'),
    ("missing run file", lambda: morvane.run_file("/nonexistent/x.run"), ValueError,
     r"^morvane: Can't open file /nonexistent/x\.run$"),
    ("run file option without minus", lambda: morvane.run_file("x.run", ["t500"]), ValueError, r'options: "t500" is not an option'),
    ("refused option", lambda: morvane.run_file("x.run", ["-t0"]), ValueError, r"Option -t0: the learning time interval must be at least 1 step"),
]


@pytest.mark.parametrize("call, error, message", [row[1:] for row in BAD], ids=[row[0] for row in BAD])
def test_bad_input_raises_with_the_facts(call, error, message):
    with warnings.catch_warnings():
        # Only the documented exception: no warning on the way (the square
        # notice aside), even when warnings are errors.
        warnings.simplefilter("error")
        warnings.filterwarnings("ignore", message="nodes=")
        with pytest.raises(error) as caught:
            call()
    assert re.search(message, str(caught.value)), str(caught.value)


@pytest.mark.parametrize("name, value, message", [
    ("MORVANE_SEED", "abc", "MORVANE_SEED=abc: not a whole number from 0 to 65535"),
    ("MORVANE_KERNEL", "sse9", "MORVANE_KERNEL=sse9: not one of reference, portable, avx2, avx512"),
    ("MORVANE_THREADS", "0", "MORVANE_THREADS=0: not a whole number from 1 to 1024"),
])
def test_an_unusable_environment_value_raises_its_message(monkeypatch, name, value, message):
    # The same refusal as the program's start, for a trainer as it is made,
    # for quality() and for a whole run file.
    monkeypatch.setenv(name, value)
    for call in (morvane.Trainer, lambda: morvane.quality(GOOD[:4], GOOD), lambda: morvane.run_file("x.run")):
        with pytest.raises(ValueError, match="^" + re.escape(message) + "$"):
            call()


def test_run_file_faults_name_the_file_and_place(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "bad.run").write_text("1\nr.results RAMDOM/T RAMDOM r.weights 10 x 2 4 0.3 r.dead\n")
    with pytest.raises(ValueError, match=r"bad\.run.*record 1"):
        morvane.run_file("bad.run")
    (tmp_path / "p.txt").write_text("0.5 nan\n")
    (tmp_path / "nan.run").write_text("1\nr.results p.txt RAMDOM r.weights 1 1 2 4 0.3 r.dead\n")
    with pytest.raises(ValueError, match=r"p\.txt: value 2 is not a finite number \(nan\)"):
        morvane.run_file("nan.run")
    assert not (tmp_path / "r.weights").exists()


def test_the_square_notice_is_a_warning():
    with pytest.warns(UserWarning, match=r"^nodes=10 is not a square: the map is 3 x 3 \(9 nodes\)$"):
        r = train(nodes=10)
    assert r.side == 3 and r.weights.shape == (9, 3)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        train(nodes=9)  # a square count says nothing


def test_a_warning_hook_may_train_on_the_same_trainer():
    # The notice reaches Python code, which may call the trainer again.
    trainer = morvane.Trainer()
    inner = []

    def hook(message, category, filename, lineno, file=None, line=None):
        inner.append(trainer.train(GOOD, 4, 1, 0.3, seed=1).side)

    outer = []

    def run():
        with warnings.catch_warnings():
            warnings.simplefilter("always")
            warnings.showwarning = hook
            outer.append(trainer.train(GOOD, 10, 1, 0.3, seed=1).side)

    worker = threading.Thread(target=run, daemon=True)
    worker.start()
    worker.join(timeout=30)
    assert not worker.is_alive(), "train() from a warning hook waits for itself"
    assert outer == [3] and inner == [2]


def test_random_shapes_and_values_never_crash():
    rng = np.random.default_rng(12345)
    dtypes = [np.float16, np.float32, np.float64, np.int8, np.uint16, np.int64, bool, complex, object]
    specials = [np.nan, np.inf, -np.inf, 1e39, -1e39, 0.0, 1e-45, 3e38]
    trainer = morvane.Trainer(t=3, T=2)
    outcomes = {"trained": 0, "ValueError": 0, "TypeError": 0}
    for _ in range(3000):
        shape = tuple(int(rng.integers(0, 6)) for _ in range(int(rng.integers(0, 4))))
        data = rng.normal(scale=10.0 ** rng.integers(-3, 4), size=shape)
        if data.size and rng.random() < 0.3:
            data.flat[rng.integers(0, data.size)] = specials[rng.integers(0, len(specials))]
        with np.errstate(all="ignore"), warnings.catch_warnings():
            warnings.simplefilter("ignore")  # casting NaN to an integer type
            data = data.astype(dtypes[rng.integers(0, len(dtypes))])
        if rng.random() < 0.2:
            data = data.T
        nodes = int(rng.integers(-3, 40))
        weights = None
        if rng.random() < 0.4:
            side = int(np.sqrt(max(nodes, 0)))
            cols = shape[-1] if shape else 1
            weights = rng.normal(size=(max(0, side * side + int(rng.integers(-1, 2))), cols))
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                r = trainer.train(data, nodes, int(rng.integers(-2, 4)), float(rng.normal()), weights=weights,
                                  seed=int(rng.integers(-70000, 70000)), normalize=bool(rng.random() < 0.5))
            assert r.weights.shape[0] == r.side * r.side and r.activations.shape[1] == r.side * r.side
            outcomes["trained"] += 1
            q = morvane.quality(r.weights, data, side=r.side, dead=r.dead)
            assert q.hits.sum() == r.winners.shape[0]
        except (ValueError, TypeError) as e:
            assert str(e)
            outcomes[type(e).__name__] += 1
        try:
            morvane.quality(weights if weights is not None else data, data, dead=weights)
        except (ValueError, TypeError) as e:
            assert str(e)
    print(outcomes)
    assert all(v > 100 for v in outcomes.values()), outcomes  # every path is taken often


def test_training_lets_other_threads_run():
    data = morvane.synthetic("S", 400, inputs=16)
    done = []
    worker = threading.Thread(target=lambda: done.append(morvane.Trainer().train(data, 400, 20, 0.3, seed=1)))
    spins = 0
    worker.start()
    while worker.is_alive():
        spins += 1
    worker.join()
    assert done and spins > 1000


def test_run_file_refuses_an_unusable_picture_folder_before_it_writes(tmp_path, monkeypatch):
    # As the program does at start: not found out at the first panel, after
    # the run's files may already have been written.
    monkeypatch.chdir(tmp_path)
    (tmp_path / "taken").write_text("a file, not a folder\n")
    (tmp_path / "ok.run").write_text("1\nr.results RAMDOM/T RAMDOM r.weights 10 1 2 4 0.3 r.dead\n")
    monkeypatch.setenv("MORVANE_SNAPSHOTS", "taken")
    with pytest.raises(ValueError, match=r"^MORVANE_SNAPSHOTS=taken: "):
        morvane.run_file("ok.run")
    assert not (tmp_path / "r.weights").exists()
