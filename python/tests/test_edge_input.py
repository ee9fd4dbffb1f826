"""Arguments on the edge of what the module takes: what the program would
refuse is refused with its reason, and what it documents as allowed works."""

import types

import numpy as np
import pytest

import morvane

GOOD = np.random.default_rng(1).uniform(0.1, 1, size=(12, 3)).astype(np.float32)
WEIGHTS = np.random.default_rng(2).uniform(0.1, 1, size=(9, 3)).astype(np.float32)


def train(data=GOOD, nodes=4, iterations=2, eta0=0.3, **kw):
    return morvane.Trainer().train(data, nodes, iterations, eta0, **kw)


REFUSED = [
    ("a zero byte in the run file's name", lambda: morvane.run_file("a\0b"), ValueError, r"path: holds a zero byte"),
    ("a zero byte in an option", lambda: morvane.run_file("a.run", ["-n0.5\0x"]), ValueError,
     r'options: "-n0\.5\.\.\." holds a zero byte'),
    ("0-dimensional data", lambda: train(np.float32(0.5)), ValueError, r"it has shape \(\)$"),
    ("0-dimensional weights", lambda: morvane.quality(np.array(1.0), GOOD), ValueError, r"weights: .* shape \(\)$"),
    ("strings as dead flags", lambda: morvane.quality(WEIGHTS, GOOD, dead=["a"] * 9), TypeError,
     r"dead: needs booleans or the numbers 0 and 1; it holds dtype <U1"),
    ("a 2 as a dead flag", lambda: morvane.quality(WEIGHTS, GOOD, dead=[0] * 8 + [2]), ValueError,
     r"dead: flags are 0 or 1"),
    ("NaN as a dead flag", lambda: morvane.quality(WEIGHTS, GOOD, dead=[0.0] * 8 + [np.nan]), ValueError,
     r"dead: flags are 0 or 1"),
    ("objects as dead flags", lambda: morvane.quality(WEIGHTS, GOOD, dead=[None] * 9), TypeError, r"dtype object"),
    ("a dead flag more than the nodes", lambda: morvane.quality(WEIGHTS, GOOD, dead=[0] * 10), ValueError,
     r"^dead: needs 9 flags, one per node$"),
    ("no inputs to read", lambda: morvane.read_patterns("p.txt", 0), ValueError, r"^inputs: 0 is outside 1\.\.16383$"),
    ("a negative side", lambda: morvane.project(WEIGHTS[:4], GOOD, side=-2), ValueError,
     r"4 nodes do not make a -2 x -2 map"),
    ("no threads to project on", lambda: morvane.project(WEIGHTS, GOOD, threads=0), ValueError,
     r"^threads: 0 is below 1$"),
    ("a result's side that is not its map's",
     lambda: morvane.write_report(__file__ + "/report", types.SimpleNamespace(weights=WEIGHTS, side=2, dead=[0] * 9),
                                  GOOD),
     ValueError, r"^result 1: data of 3 inputs for a 2 x 2 map of 3$"),
]


@pytest.mark.parametrize("call, error, message", [r[1:] for r in REFUSED], ids=[r[0] for r in REFUSED])
def test_what_the_program_would_refuse_is_refused(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_dead_flags_as_booleans_or_numbers_mean_the_same():
    flags = [True, False] * 4 + [True]
    counts = {morvane.quality(WEIGHTS, GOOD, dead=d).dead_nodes
              for d in (flags, [int(f) for f in flags], np.array(flags, dtype=np.float64), np.array(flags, np.uint8))}
    assert counts == {5}


def test_unsigned_data_trains_as_its_values():
    data = np.random.default_rng(3).integers(1, 200, size=(12, 3))
    a, b = train(data.astype(np.uint16), seed=4), train(data.astype(np.float32), seed=4)
    assert np.array_equal(a.weights, b.weights)


def test_every_seed_of_the_sixteen_bits_is_its_own():
    # 32768 apart is another seed: no bit of the sixteen is lost.
    w = {s: train(seed=s, iterations=0).weights.tobytes() for s in (0, 1, 32768, 32769, 65535)}
    assert len(set(w.values())) == 5


def test_the_largest_counts_are_taken():
    # 16383, the most a vector or matrix row holds, for patterns and for nodes.
    r = train(np.ones((16383, 1), dtype=np.float32), nodes=1, iterations=1)
    assert r.activations.shape == (16383, 1)
    with pytest.warns(UserWarning):  # made square: 127 x 127
        r = train(np.ones((2, 1), dtype=np.float32), nodes=16383, iterations=1)
    assert r.weights.shape[0] == r.side * r.side and r.side == 127
