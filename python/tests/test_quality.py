"""morvane.quality gives the figures of the program's map quality report
(MORVANE_REPORT) for the same run, exactly."""

import numpy as np
import pytest

import morvane
from conftest import read_tsv, read_values, run_program
from test_identity import big_patterns, grid, read_back, record, sphere


def sphere_run(f, tr):
    d = sphere(f)
    return [(tr.train(d, 16, 50, 0.4, weights=read_values(f / "sphere.init", 16, 3)), d, True)]


def chain_runs(f, tr):
    d1 = tr.synthetic("C", 200)
    r1 = tr.train(d1, 36, 10, 0.5, weights=grid(f), normalize=False)
    d2 = tr.synthetic("C", 200)
    return [(r1, d1, False), (tr.train(d2, 36, 10, 0.1, weights=read_back(r1.weights), normalize=False), d2, False)]


def big_run(f, tr):
    d = read_values(f / "big.patterns", 40, 8)
    return [(tr.train(d, 4096, 3, 0.3, seed=9, threads=4), d, True)]


FIXTURES = [
    dict(id="file weights", runs=[record(1, "sphere.patterns", "sphere.init", "60 50 3 16", 0.4)], python=sphere_run),
    dict(id="chained synthetic runs",
         runs=[record(1, "RAMDOM/C", "grid.init", "200 10 2 36", 0.5),
               record(2, "RAMDOM/C", "r1.weights", "200 10 2 36", 0.1)], python=chain_runs),
    dict(id="1 x 1 map", runs=[record(1, "sphere.patterns", "RAMDOM", "60 10 3 1", 0.4)], env={"MORVANE_SEED": "5"},
         python=lambda f, tr: [(tr.train(sphere(f), 1, 10, 0.4, seed=5), sphere(f), True)]),
    dict(id="threaded map", prepare=big_patterns, runs=[record(1, "big.patterns", "RAMDOM", "40 3 8 4096", 0.3)],
         env={"MORVANE_SEED": "9", "MORVANE_THREADS": "4"}, python=big_run),
]


@pytest.mark.parametrize("fx", FIXTURES, ids=[fx["id"] for fx in FIXTURES])
def test_quality_equals_the_report(fx, folder):
    if "prepare" in fx:
        fx["prepare"](folder)
    run_program(folder, f"{len(fx['runs'])}\n" + "".join(fx["runs"]), env=dict(fx.get("env", {}),
                                                                              MORVANE_REPORT="rep"))
    summary = read_tsv(folder / "rep" / "summary.tsv")
    runs = fx["python"](folder, morvane.Trainer())
    assert len(summary) == len(runs)
    for n, (r, data, normalize) in enumerate(runs, start=1):
        q = morvane.quality(r.weights, data, side=r.side, dead=r.dead, normalize=normalize)
        row = summary[n - 1]
        assert float(row["qe"]) == q.quantization_error
        assert float(row["mean_squared_distance"]) == q.mean_squared_distance
        assert row["te"] == ("NA" if q.topographic_error is None else row["te"])
        if q.topographic_error is not None:
            assert float(row["te"]) == q.topographic_error
        assert int(row["unhit_nodes"]) == q.unhit_nodes and int(row["dead_nodes"]) == q.dead_nodes
        nodes = read_tsv(folder / "rep" / f"run-{n}" / "nodes.tsv")
        assert [int(x["hits"]) for x in nodes] == q.hits.tolist()
        assert [float(x["umatrix"]) for x in nodes] == q.umatrix.tolist()
        assert [int(x["dead"]) for x in nodes] == r.dead.astype(int).tolist()
        assert q.hits.sum() == len(data) and q.side == r.side
    if fx["id"] == "1 x 1 map":
        assert q.topographic_error is None


def test_quality_by_hand():
    """A 2 x 2 map of exact unit vectors, figures worked out by hand."""
    w = np.array([[1, 0], [0, 1], [-1, 0], [0, -1]], dtype=np.float32)
    data = np.array([[1, 0], [2, 0], [0, 3], [0, -1]], dtype=np.float32)
    q = morvane.quality(w, data)  # side from the node count
    assert q.side == 2 and q.winners.tolist() == [0, 0, 1, 3]
    assert q.hits.tolist() == [2, 1, 0, 1] and q.unhit_nodes == 1
    assert q.quantization_error == 0.0 and q.topographic_error == 0.0 and q.dead_nodes is None
    # Node 0's neighbours are nodes 1, 2 and 3 at distances sqrt 2, 2, sqrt 2.
    assert q.umatrix[0] == pytest.approx((2 * np.sqrt(2) + 2) / 3)
    unscaled = morvane.quality(w, data, normalize=False)
    assert unscaled.mean_squared_distance == pytest.approx((0 + 1 + 4 + 0) / 4)


@pytest.mark.parametrize("call, message", [
    (lambda: morvane.quality(np.ones((5, 2)), np.ones((3, 2))), r"weights: 5 nodes do not make a square map"),
    (lambda: morvane.quality(np.ones((4, 2)), np.ones((3, 2)), side=3), r"4 nodes do not make a 3 x 3 map"),
    (lambda: morvane.quality(np.ones((4, 2)), np.ones((3, 3))), r"data: patterns of 3 inputs for weights of 2"),
    (lambda: morvane.quality(np.ones((4, 2)), np.ones((3, 2)), dead=[1, 0]), r"dead: needs 4 flags"),
    (lambda: morvane.quality(np.ones((4, 2)), np.full((3, 2), np.nan)), r"data: value 1 .* not a finite number"),
])
def test_quality_refuses_what_is_not_a_map(call, message):
    with pytest.raises(ValueError, match=message):
        call()
