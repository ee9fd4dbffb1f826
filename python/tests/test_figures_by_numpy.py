"""What a user reads off the module, worked out again with numpy: a map's
quality figures on maps of several shapes, the texts of Result and Quality,
and the exact refusals of project, read_patterns and write_report."""

import types
import warnings

import numpy as np
import pytest

import morvane
from conftest import read_tsv

GRID_CASES = [
    # side, inputs, patterns, seed
    (1, 2, 7, 1),
    (3, 2, 40, 2),
    (4, 3, 60, 3),
    (5, 5, 33, 4),
]


def numpy_quality(w, x, side):
    """Winners, second-nearest nodes and the report's figures of weights w on
    data x, by plain float64 arithmetic (the data are drawn so that no two
    nodes are near a tie, and float32 rounding cannot change an order)."""
    d2 = ((x[:, None, :].astype(np.float64) - w[None, :, :].astype(np.float64)) ** 2).sum(axis=2)
    order = np.argsort(d2, axis=1, kind="stable")
    winner, second = order[:, 0], order[:, 1] if w.shape[0] > 1 else None
    nodes = w.shape[0]
    rows, cols = np.arange(nodes) // side, np.arange(nodes) % side
    faults = None
    if second is not None:
        near = (np.abs(rows[winner] - rows[second]) <= 1) & (np.abs(cols[winner] - cols[second]) <= 1)
        faults = int((~near).sum())
    umatrix = np.zeros(nodes)
    for n in range(nodes):
        around = [m for m in range(nodes) if m != n and abs(rows[m] - rows[n]) <= 1 and abs(cols[m] - cols[n]) <= 1]
        if around:
            umatrix[n] = np.mean([np.sqrt(((w[n].astype(np.float64) - w[m]) ** 2).sum()) for m in around])
    best = d2[np.arange(len(x)), winner]
    return dict(winner=winner, second=second, faults=faults, hits=np.bincount(winner, minlength=nodes),
                umatrix=umatrix, qe=np.sqrt(best).mean(), msd=best.mean(), best=best)


def well_apart(rng, side, inputs, patterns):
    """Weights and data whose nearest and second-nearest nodes are far from
    a tie, so that rounding cannot decide them."""
    while True:
        w = rng.uniform(-1, 1, (side * side, inputs)).astype(np.float32)
        x = rng.uniform(-1, 1, (patterns, inputs)).astype(np.float32)
        d2 = np.sort(((x[:, None, :].astype(np.float64) - w[None]) ** 2).sum(axis=2), axis=1)
        if d2.shape[1] < 3 or (np.diff(d2[:, :3], axis=1) > 1e-3).all():
            return w, x


@pytest.mark.parametrize("side, inputs, patterns, seed", GRID_CASES)
def test_quality_figures_equal_a_numpy_recomputation(side, inputs, patterns, seed):
    rng = np.random.default_rng(seed)
    w, x = well_apart(rng, side, inputs, patterns)
    dead = rng.integers(0, 2, side * side).astype(bool)
    want = numpy_quality(w, x, side)
    q = morvane.quality(w, x, side=side, dead=dead, normalize=False)

    assert q.side == side
    assert q.winners.tolist() == want["winner"].tolist()
    assert q.hits.tolist() == want["hits"].tolist()
    assert q.unhit_nodes == int((want["hits"] == 0).sum())
    assert q.dead_nodes == int(dead.sum())
    assert q.quantization_error == pytest.approx(want["qe"], rel=1e-6)
    assert q.mean_squared_distance == pytest.approx(want["msd"], rel=1e-6)
    assert q.umatrix == pytest.approx(want["umatrix"], rel=1e-6)
    if want["faults"] is None:
        assert q.topographic_error is None and q.topographic_faults == 0
        te_text = "undefined"
    else:
        assert q.topographic_faults == want["faults"]
        assert q.topographic_error == want["faults"] / patterns
        te_text = "%f" % q.topographic_error
    assert repr(q) == "<morvane.Quality QE %f, TE %s, %d of %d nodes unhit>" % (
        q.quantization_error, te_text, int((want["hits"] == 0).sum()), side * side)

    # project places the same data on the same map, with the same distances.
    winners, distances = morvane.project(w, x, side=side, normalize=False)
    assert winners.tolist() == want["winner"].tolist()
    assert distances == pytest.approx(np.sqrt(want["best"]), rel=1e-6)


@pytest.mark.parametrize("nodes, inputs, patterns, side", [(9, 2, 7, 3), (16, 5, 3, 4), (1, 3, 2, 1)])
def test_a_results_text_names_its_map_inputs_and_patterns(nodes, inputs, patterns, side):
    data = np.random.default_rng(nodes).random((patterns, inputs), dtype=np.float32) + 0.1
    r = morvane.Trainer().train(data, nodes, 1, 0.3, seed=1)
    assert repr(r) == f"<morvane.Result {side} x {side} map, {inputs} inputs, {patterns} patterns>"


W4 = np.eye(4, 2, dtype=np.float32) + 0.5
GOOD = np.array([[0.1, 0.2], [0.3, 0.4], [0.5, 0.6]], np.float32)


def with_nan(a, k):
    a = a.copy()
    a.flat[k] = np.nan
    return a


MOST_SKIP = 16383 * 16383


@pytest.mark.parametrize("call, message", [
    (lambda: morvane.quality(W4, GOOD, threads=0), r"^threads: 0 is below 1$"),
    (lambda: morvane.quality(W4, GOOD, side=0), r"^side: 0 is outside 1\.\.16383$"),
    (lambda: morvane.quality(W4, GOOD, side=16384), r"^side: 16384 is outside 1\.\.16383$"),
    (lambda: morvane.quality(W4, GOOD, labels=["a"] * 4), r"^labels: needs 3 labels, one per pattern$"),
    (lambda: morvane.synthetic("S", 5, skip=-1), r"^skip: -1 is outside 0\.\.%d$" % MOST_SKIP),
    (lambda: morvane.synthetic("S", 5, skip=MOST_SKIP + 1), r"^skip: %d is outside 0\.\.%d$" % (MOST_SKIP + 1, MOST_SKIP)),
    (lambda: morvane.synthetic("S", 16384),
     r"^n: 16384 is outside 1\.\.16383 \(a vector or matrix row holds at most 16383 values\)$"),
    (lambda: morvane.Trainer().synthetic("C", 5, inputs=16384), r"^inputs: 16384 is outside 1\.\.16383 "),
    (lambda: morvane.Trainer().synthetic("C", 5, inputs=1),
     r"^inputs: synthetic patterns need at least 2 inputs; asked for 1$"),
    (lambda: morvane.Trainer(T=-1), r"^T: the learning time interval increase factor must be at least 1$"),
    (lambda: morvane.Trainer(T=32768), r"^T: 32768 is outside -32768\.\.32767$"),
    (lambda: morvane.Trainer(t=-32769), r"^t: -32769 is outside -32768\.\.32767$"),
    (lambda: morvane.Trainer().train(GOOD, 4, -32769, 0.3), r"^iterations: -32769 is outside -32768\.\.32767$"),
    (lambda: morvane.run_file("x.run", ["-t500", ""]), r'^options: "" is not an option \(options start with -\)$'),
])
def test_the_modules_refusals_name_both_bounds(call, message):
    with pytest.raises(ValueError, match=message):
        call()


@pytest.mark.parametrize("call, kind, message", [
    (lambda: morvane.project(W4, GOOD[:, :1]), ValueError, r"^data: patterns of 1 inputs for weights of 2$"),
    (lambda: morvane.project(W4, GOOD, side=3), ValueError, r"^weights: 4 nodes do not make a 3 x 3 map$"),
    (lambda: morvane.project(W4[:3], GOOD), ValueError, r"^weights: 3 nodes do not make a square map$"),
    (lambda: morvane.project(W4, GOOD, side=0), ValueError, r"^weights: 4 nodes do not make a 0 x 0 map$"),
    (lambda: morvane.project(W4[0], GOOD), ValueError, r"^weights: needs 2 dimensions \(rows, inputs\)$"),
    (lambda: morvane.project(W4, GOOD[0]), ValueError, r"^data: needs 2 dimensions \(rows, inputs\)$"),
    (lambda: morvane.project(W4, np.zeros((0, 2))), ValueError, r"^patterns \(rows of data\): 0 is outside 1\.\.16383$"),
    (lambda: morvane.project(np.zeros((0, 2)), GOOD), ValueError, r"^nodes \(rows of weights\): 0 is outside 1\.\.16383$"),
    (lambda: morvane.project(W4, GOOD, threads=-1), ValueError, r"^threads: -1 is below 1$"),
    # Values are counted from 1, as every other refusal of the module counts them.
    (lambda: morvane.project(with_nan(W4, 0), GOOD), ValueError, r"^weights: value 1 is not a finite number$"),
    (lambda: morvane.project(W4, with_nan(GOOD, 5)), ValueError, r"^data: value 6 is not a finite number$"),
    (lambda: morvane.project([["a", "b"]], GOOD), TypeError, r"^weights: needs an array of real numbers$"),
    (lambda: morvane.read_patterns("p.txt", 2, patterns=0), ValueError, r"^patterns: 0 is outside 1\.\.16383$"),
    (lambda: morvane.read_patterns("p.txt", 2, patterns=16384), ValueError, r"^patterns: 16384 is outside 1\.\.16383$"),
    (lambda: morvane.read_patterns("p.txt", 16384), ValueError, r"^inputs: 16384 is outside 1\.\.16383$"),
    (lambda: morvane.write_report("r", types.SimpleNamespace(weights=W4, side=2, dead=[0] * 4), GOOD[:, :1]),
     ValueError, r"^result 1: data of 1 inputs for a 2 x 2 map of 2$"),
    (lambda: morvane.write_report("r", [types.SimpleNamespace(weights=W4, side=2, dead=[0] * 4)] * 2,
                                  [GOOD, GOOD[:, :1]]), ValueError, r"^result 2: data of 1 inputs for a 2 x 2 map of 2$"),
    (lambda: morvane.write_report("r", types.SimpleNamespace(weights=W4, side=3, dead=[0] * 4), GOOD),
     ValueError, r"^result 1: data of 2 inputs for a 3 x 3 map of 2$"),
    (lambda: morvane.write_report("r", [types.SimpleNamespace(weights=W4, side=2, dead=[0] * 4)] * 2, [GOOD, GOOD[:2]],
                                  labels=["a", "b", "c"]), ValueError, r"^labels: needs 2 labels, one per pattern$"),
    (lambda: morvane.write_report("r", [types.SimpleNamespace(weights=W4, side=2, dead=[0] * 4)] * 2, GOOD),
     ValueError, r"^data: needs one array per result$"),
])
def test_data_functions_refuse_with_their_exact_message(call, kind, message, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "p.txt").write_text("1 2\n3 4\n")
    with pytest.raises(kind, match=message):
        call()
    assert not (tmp_path / "r").exists()  # a refused report writes nothing


@pytest.mark.parametrize("t, T", [(1, 1), (32767, 1), (1, 32767), (1000, 5)])
def test_a_trainer_starts_at_the_interval_it_is_given(t, T):
    assert morvane.Trainer(t=t, T=T).T1 == t


def test_a_trainers_defaults_are_the_programs():
    data = morvane.synthetic("S", 30, seed=2)

    def weights(tr):
        # A 10 x 10 map: -n 0.5 and 0.6 give neighbourhoods of 5 and 6 nodes.
        return tr.train(data, 100, 40, 0.4, seed=3, normalize=False).weights.tobytes()

    plain = morvane.Trainer()
    assert plain.T1 == 1000
    assert weights(plain) == weights(morvane.Trainer(t=1000, T=5, n=0.5, a=0.2))
    # 40 iterations of 30 steps pass the first interval once: T1 grows by T.
    assert plain.T1 == 5000
    for other in (dict(n=0.6), dict(a=0.3), dict(t=999)):
        assert weights(morvane.Trainer(**other)) != weights(morvane.Trainer()), other


def numpy_labels(labels, winner, nodes):
    """The classes on the map, counted plainly: per node the label most of
    its labelled patterns carry, a tie going to the label met first."""
    names = list(dict.fromkeys(l for l in labels if l))
    counts = np.zeros((nodes, len(names)), int)
    for l, w in zip(labels, winner):
        if l:
            counts[w, names.index(l)] += 1
    node_label = [names[int(np.argmax(c))] if c.any() else None for c in counts]  # argmax: first of equals
    majority = counts.max(axis=1)
    total = sum(1 for l in labels if l)
    table = []
    for k, name in enumerate(names):
        mine = [n for n in range(nodes) if node_label[n] == name]
        table.append((name, int(counts[:, k].sum()), len(mine), counts[mine, k].sum() / counts[:, k].sum()))
    agreeing = sum(majority[n] for n in range(nodes) if node_label[n] is not None)
    return node_label, majority, table, agreeing / total


@pytest.mark.parametrize("side, inputs, patterns, seed", GRID_CASES)
def test_label_figures_equal_a_plain_count(side, inputs, patterns, seed):
    rng = np.random.default_rng(seed)
    w, x = well_apart(rng, side, inputs, patterns)
    # Few labels on few patterns a node: ties come up, and some lines have none.
    labels = [str(rng.choice(["beta", "alpha", "", "gamma"])) for _ in range(patterns)]
    q = morvane.quality(w, x, side=side, normalize=False, labels=labels)
    node_label, majority, table, purity = numpy_labels(labels, q.winners.tolist(), side * side)
    assert q.node_labels == node_label
    hits = np.bincount(q.winners, minlength=side * side)
    shares = [majority[n] / hits[n] if node_label[n] is not None else None for n in range(side * side)]
    assert [None if np.isnan(s) else s for s in q.label_shares.tolist()] == shares
    assert q.label_table == table
    assert q.purity == purity


def test_write_reports_tables_equal_a_numpy_recomputation(tmp_path):
    """Several results of other shapes in one report: every row of the
    summary, nodes and patterns tables from the weights and data alone."""
    cases = [(2, 3, 9, 5, 7), (3, 2, 40, 2, None), (4, 4, 25, 6, 3)]  # side, inputs, patterns, seed, iterations_done
    results, datas, wants = [], [], []
    for side, inputs, patterns, seed, done in cases:
        rng = np.random.default_rng(seed)
        w, x = well_apart(rng, side, inputs, patterns)
        dead = rng.integers(0, 2, side * side).astype(bool)
        r = types.SimpleNamespace(weights=w, side=side, dead=dead)
        if done is not None:
            r.iterations_done = done
        results.append(r)
        datas.append(x)
        wants.append((side, inputs, patterns, done or 0, w, x, dead))
    morvane.write_report(str(tmp_path / "rep"), results, datas, normalize=False)

    summary = read_tsv(tmp_path / "rep" / "summary.tsv")
    assert len(summary) == len(cases)
    for k, (side, inputs, patterns, done, w, x, dead) in enumerate(wants):
        want = numpy_quality(w, x, side)
        row = summary[k]
        assert {f: row[f] for f in ("run", "weights_out", "side", "nodes", "inputs", "patterns", "iterations",
                                    "iterations_done", "ended", "unhit_nodes", "dead_nodes")} == {
            "run": str(k + 1), "weights_out": f"result {k + 1}", "side": str(side), "nodes": str(side * side),
            "inputs": str(inputs), "patterns": str(patterns), "iterations": str(done), "iterations_done": str(done),
            "ended": "completed", "unhit_nodes": str(int((want["hits"] == 0).sum())), "dead_nodes": str(int(dead.sum()))}
        assert float(row["qe"]) == pytest.approx(want["qe"], rel=1e-6)
        assert float(row["mean_squared_distance"]) == pytest.approx(want["msd"], rel=1e-6)
        assert float(row["te"]) == want["faults"] / patterns

        nodes = read_tsv(tmp_path / "rep" / f"run-{k + 1}" / "nodes.tsv")
        assert [(int(n["node"]), int(n["row"]), int(n["column"]), int(n["hits"]), int(n["dead"])) for n in nodes] == [
            (n, n // side, n % side, int(want["hits"][n]), int(dead[n])) for n in range(side * side)]
        assert [float(n["umatrix"]) for n in nodes] == pytest.approx(want["umatrix"].tolist(), rel=1e-6)

        placed = read_tsv(tmp_path / "rep" / f"run-{k + 1}" / "patterns.tsv")
        win, second = want["winner"], want["second"]
        assert [(int(p["pattern"]), int(p["winner"]), int(p["row"]), int(p["column"]), int(p["second"]),
                 int(p["neighbours"])) for p in placed] == [
            (p, int(win[p]), int(win[p]) // side, int(win[p]) % side, int(second[p]),
             int(abs(win[p] // side - second[p] // side) <= 1 and abs(win[p] % side - second[p] % side) <= 1))
            for p in range(patterns)]
        assert [float(p["distance"]) for p in placed] == pytest.approx(np.sqrt(want["best"]).tolist(), rel=1e-6)


@pytest.mark.parametrize("names, titled", [
    ([], False),
    (["a", "b"], False),  # fewer names than inputs
    (["a", "b", "c"], True),
    (["a", "b", "c", "species"], True),  # the header's label column last
    (["a", "b", "c", "d", "e"], False),
])
def test_nodes_table_holds_the_weights_under_names_that_fit(names, titled, tmp_path):
    rng = np.random.default_rng(8)
    w, x = well_apart(rng, 2, 3, 6)
    morvane.write_report(str(tmp_path), types.SimpleNamespace(weights=w, side=2, dead=[0] * 4), x, names=names,
                         normalize=False)
    nodes = read_tsv(tmp_path / "run-1" / "nodes.tsv")
    head = (tmp_path / "run-1" / "nodes.tsv").read_text().splitlines()[0].split("\t")
    assert head[:6] == ["node", "row", "column", "hits", "umatrix", "dead"]
    assert head[6:] == (names[:3] if titled else [])
    if titled:
        # Each weight as its float32 reads back: nothing lost in the text.
        assert np.array_equal(np.array([[np.float32(n[c]) for c in names[:3]] for n in nodes]), w)


def test_a_tie_goes_to_the_highest_node():
    # Nodes 0 and 2 are the same; pattern 1 is as far from nodes 0, 1 and 2.
    w = np.array([[1, 0], [0, 1], [1, 0], [0, -1]], np.float32)
    x = np.array([[1, 0.25], [0.5, 0.5], [0, -0.5]], np.float32)
    winners, distances = morvane.project(w, x, normalize=False)
    assert winners.tolist() == [2, 2, 3] and distances.tolist() == [0.25, np.sqrt(0.5), 0.5]
    q = morvane.quality(w, x, normalize=False)
    assert q.winners.tolist() == [2, 2, 3] and q.hits.tolist() == [0, 0, 2, 1]


def test_figures_of_labels_are_none_without_a_label():
    w, x = well_apart(np.random.default_rng(5), 2, 2, 6)
    for labels in (None, [""] * 6):
        q = morvane.quality(w, x, normalize=False, labels=labels)
        assert (q.node_labels, q.label_shares, q.label_table, q.purity) == (None, None, None, None), labels


def test_a_notice_names_the_line_that_made_the_call(tmp_path):
    (tmp_path / "p.txt").write_text("1 2\n")

    def call_both():
        trained = morvane.Trainer().train(GOOD, 10, 1, 0.3, seed=1)  # the square notice
        read = morvane.read_patterns(str(tmp_path / "p.txt"), 2, patterns=3)  # the short-file notice
        return trained, read

    first = call_both.__code__.co_firstlineno
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        call_both()
    assert [(w.filename, w.lineno) for w in caught] == [(__file__, first + 1), (__file__, first + 2)]


def inside(density, x, y):
    if density == "T":  # corners (0, 1), (1, 1), (0.5, 0)
        return (np.abs(x - 0.5) <= y / 2) & (y <= 1)
    if density == "C":  # the bands 0.25 <= x <= 0.75 and 0.25 <= y <= 0.75 of the unit square
        band = lambda v: (v >= 0.25) & (v <= 0.75)
        return (band(x) | band(y)) & (x >= 0) & (x <= 1) & (y >= 0) & (y <= 1)
    return (x >= 0) & (x <= 1) & (y >= 0) & (y <= 1)


@pytest.mark.parametrize("density, corners", [
    ("T", [(0.5, 0.02), (0.02, 0.98), (0.98, 0.98)]),
    ("C", [(0.5, 0.02), (0.5, 0.98), (0.02, 0.5), (0.98, 0.5)]),
    ("S", [(0.02, 0.02), (0.98, 0.02), (0.02, 0.98), (0.98, 0.98)]),
])
def test_synthetic_points_fill_their_density_and_nothing_else(density, corners):
    points = morvane.synthetic(density, 4000, seed=1, inputs=3)
    x, y = points[:, 0].astype(np.float64), points[:, 1].astype(np.float64)
    assert inside(density, x, y).all()
    assert (points[:, 2] == 0).all()
    # Every end of the shape is reached: some point within 0.05 of each.
    for cx, cy in corners:
        assert (np.hypot(x - cx, y - cy) < 0.05).any(), (cx, cy)


@pytest.mark.parametrize("text, rows, labels, names", [
    ("3 4 x\n0 2\n# a comment line\n1 1 y\n", [[3, 4], [0, 2], [1, 1]], ["x", "", "y"], []),
    ("u v\n3 4\n-1 0\n", [[3, 4], [-1, 0]], None, ["u", "v"]),
    ("u,v,kind\n3,4,x\n6,8,\n0.5,0.5,zz\n", [[3, 4], [6, 8], [0.5, 0.5]], ["x", "", "zz"], ["u", "v", "kind"]),
])
def test_read_patterns_gives_rows_scaled_labels_and_names(text, rows, labels, names, tmp_path):
    (tmp_path / "p.txt").write_text(text)
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # a whole file read says nothing
        data, got_labels, got_names = morvane.read_patterns(str(tmp_path / "p.txt"), 2)
    raw = np.array(rows, np.float64)
    assert data.shape == raw.shape and data.dtype == np.float32
    assert data == pytest.approx(raw / np.linalg.norm(raw, axis=1, keepdims=True), rel=1e-6)
    assert got_labels == labels and got_names == names


@pytest.mark.parametrize("title, shown", [(None, "morvane"), ("iris <set> & co", "iris &lt;set&gt; &amp; co")])
def test_write_reports_page_carries_its_title_and_run_count(title, shown, tmp_path):
    w, x = well_apart(np.random.default_rng(9), 2, 2, 6)
    result = types.SimpleNamespace(weights=w, side=2, dead=[0] * 4)
    for count in (1, 2):
        options = {} if title is None else {"title": title}
        folder = tmp_path / str(count)
        morvane.write_report(str(folder), [result] * count, [x] * count, normalize=False, **options)
        page = (folder / "index.html").read_text()
        assert f"<title>morvane report: {shown}</title>" in page and f"<h1>morvane report: {shown}</h1>" in page
        assert f"<p class=\"note\">{count} {'run' if count == 1 else 'runs'} reported." in page


@pytest.mark.parametrize("nodes", [1, 2, 3, 4, 5, 8, 9, 15, 16, 17, 16383])
def test_the_square_notice_comes_exactly_when_nodes_is_not_a_square(nodes):
    side = int(np.floor(np.sqrt(nodes)))  # the largest square that fits
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        r = morvane.Trainer().train(GOOD, nodes, 0, 0.3, seed=1)
    said = [str(w.message) for w in caught]
    if side * side == nodes:
        assert said == []
    else:
        made = f"{side * side} node" + ("" if side == 1 else "s")
        assert said == [f"nodes={nodes} is not a square: the map is {side} x {side} ({made})"]
    assert r.side == side and r.weights.shape == (side * side, 2)


def test_given_weights_are_scaled_and_the_first_pattern_meets_them_unchanged():
    w = np.array([[3, 4], [0, 2], [1, 1], [-5, 0]], np.float32)
    data = np.array([[2, 0], [0, 3], [1, -1]], np.float32)
    scaled = w / np.linalg.norm(w, axis=1, keepdims=True)
    untrained = morvane.Trainer().train(data, 4, 0, 0.3, weights=w)
    assert untrained.weights == pytest.approx(scaled, rel=1e-6)
    assert untrained.iterations_done == 0 and untrained.dead.all()
    assert not untrained.activations.any()
    # One pass: pattern 0, scaled, comes first, before any weight moves.
    once = morvane.Trainer().train(data, 4, 1, 0.3, weights=w)
    first = scaled @ (data[0] / np.linalg.norm(data[0]))
    assert once.activations[0] == pytest.approx(first, rel=1e-6)
    assert once.winners[0] == np.argmax(first) and once.iterations_done == 1
    assert not np.allclose(once.weights, scaled)


def test_write_report_scales_the_data_unless_told_not_to(tmp_path):
    w, x = well_apart(np.random.default_rng(10), 3, 2, 20)
    x = x * 3  # far from unit length
    result = types.SimpleNamespace(weights=w, side=3, dead=[0] * 9)
    scaled = x / np.linalg.norm(x, axis=1, keepdims=True)
    for name, options, seen in (("default", {}, scaled), ("raw", {"normalize": False}, x)):
        morvane.write_report(str(tmp_path / name), result, x, **options)
        want = numpy_quality(w, seen.astype(np.float32), 3)
        rows = read_tsv(tmp_path / name / "run-1" / "patterns.tsv")
        assert [int(r["winner"]) for r in rows] == want["winner"].tolist(), name
        assert [float(r["distance"]) for r in rows] == pytest.approx(np.sqrt(want["best"]).tolist(), rel=1e-5), name


def test_a_seed_given_wins_over_the_environments(monkeypatch):
    drawn = {s: morvane.Trainer().train(GOOD, 9, 0, 0.3, seed=s).weights.tobytes() for s in (7, 8)}
    assert drawn[7] != drawn[8]
    monkeypatch.setenv("MORVANE_SEED", "7")
    trainer = morvane.Trainer()
    assert trainer.train(GOOD, 9, 0, 0.3, seed=8).weights.tobytes() == drawn[8]
    assert trainer.train(GOOD, 9, 0, 0.3).weights.tobytes() == drawn[7]


def test_weights_given_leave_the_random_source_where_it_stands():
    trainer = morvane.Trainer()
    first = trainer.synthetic("S", 4)
    trainer.train(GOOD, 4, 1, 0.3, weights=np.ones((4, 2)), seed=5)
    assert np.array_equal(np.concatenate([first, trainer.synthetic("S", 4)]), morvane.synthetic("S", 8))


@pytest.mark.parametrize("nodes, inputs, seed", [(9, 2, 3), (16, 5, 0), (1, 1, 65535)])
def test_drawn_weights_reseed_the_source_and_take_a_draw_per_weight(nodes, inputs, seed):
    trainer = morvane.Trainer()
    trainer.synthetic("C", 3)  # drawn before: the seed starts the source again
    trainer.train(np.ones((2, inputs)), nodes, 0, 0.3, seed=seed)
    assert np.array_equal(trainer.synthetic("S", 6), morvane.synthetic("S", 6, seed=seed, skip=nodes * inputs))
