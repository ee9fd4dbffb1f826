"""Pattern files read by the program's own reader, and new data placed on a
trained map: each equal to what the program does with the same files."""

import csv
import io
import os
import pickle
import subprocess
import warnings

import numpy as np
import pytest

import morvane
from conftest import EXAMPLES, PROGRAM, read_values, run_program, values_text


@pytest.fixture
def iris(tmp_path):
    (tmp_path / "iris.csv").write_bytes((EXAMPLES / "iris.csv").read_bytes())
    return tmp_path


def test_read_patterns_gives_the_data_labels_and_names_the_program_trains_on(iris):
    data, labels, names = morvane.read_patterns(str(iris / "iris.csv"), 4)
    assert data.shape == (150, 4) and data.dtype == np.float32
    assert names == ["sepal_length", "sepal_width", "petal_length", "petal_width", "species"]
    assert labels[:1] == ["setosa"] and labels[-1] == "virginica" and len(set(labels)) == 3
    np.testing.assert_allclose(np.linalg.norm(data, axis=1), 1.0, rtol=1e-6)
    # Trained on them as read, the map is the program's, bit for bit.
    run_program(iris, "1\nr.results iris.csv RAMDOM r.weights 150 20 4 25 0.5 r.dead\n", env={"MORVANE_SEED": "11"})
    som = morvane.Trainer().train(data, 25, 20, 0.5, seed=11, normalize=False)
    assert values_text(som.weights) == (iris / "r.weights").read_text()


def test_read_patterns_gives_the_programs_notices_as_warnings(tmp_path):
    (tmp_path / "p.txt").write_text("3 4\n1 0\nabc\n")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        data, labels, names = morvane.read_patterns(str(tmp_path / "p.txt"), 2, patterns=3)
    assert [str(w.message) for w in caught] == [
        "2  de  3 patrones leidos", f"{tmp_path / 'p.txt'}: value 5 (line 3) is not a number (abc); reading stopped there"]
    assert data.shape == (2, 2) and labels is None and names == []
    with pytest.raises(ValueError, match="can't open file"):
        morvane.read_patterns(str(tmp_path / "none.txt"), 2)
    # Without patterns= the file is read to its end, and no count is short.
    (tmp_path / "q.txt").write_text("3 4\n1 0\n")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        data, _, _ = morvane.read_patterns(str(tmp_path / "q.txt"), 2)
    assert data.shape == (2, 2)


def test_project_equals_the_report_of_a_run_of_zero_iterations(iris):
    new = np.array([[5.0, 3.4, 1.5, 0.2], [6.7, 3.0, 5.2, 2.3], [5.9, 2.8, 4.3, 1.3], [6.0, 2.9, 4.5, 1.5]])
    (iris / "new.txt").write_text("".join(" ".join(repr(v) for v in r) + "\n" for r in new))
    run_program(iris, "2\nt.results iris.csv RAMDOM t.weights 150 30 4 36 0.5 t.dead\n"
                      "p.results new.txt t.weights p.weights 4 0 4 36 0.5 p.dead\n",
                env={"MORVANE_SEED": "3", "MORVANE_REPORT": "rep"})
    table = list(csv.DictReader(io.StringIO((iris / "rep" / "run-2" / "patterns.tsv").read_text()), delimiter="\t"))
    # The weights the second run placed the data with: those read, scaled
    # to unit length as a run scales them.
    placed = morvane.Trainer().train(read_values(iris / "new.txt", 4, 4), 36, 0,
                                     0.5, weights=read_values(iris / "t.weights", 36, 4))
    winners, distances = morvane.project(placed.weights, read_values(iris / "new.txt", 4, 4))
    assert [int(r["winner"]) for r in table] == winners.tolist()
    assert [float(r["distance"]) for r in table] == distances.tolist()
    assert len(set(winners.tolist())) > 1  # the new flowers fall on different nodes


def test_project_by_hand():
    w = np.array([[1, 0], [0, 1], [-1, 0], [0, -1]], dtype=np.float32)
    data = np.array([[3, 0], [0, -0.5]], dtype=np.float32)
    winners, distances = morvane.project(w, data)
    assert winners.tolist() == [0, 3] and distances.tolist() == [0.0, 0.0]
    winners, distances = morvane.project(w, data, normalize=False)
    assert winners.tolist() == [0, 3] and distances.tolist() == [2.0, 0.5]


def test_project_refuses_what_does_not_make_a_map():
    with pytest.raises(ValueError, match="do not make a square map"):
        morvane.project(np.ones((5, 2), np.float32), np.ones((3, 2), np.float32))
    with pytest.raises(ValueError, match="inputs for weights of 2"):
        morvane.project(np.ones((4, 2), np.float32), np.ones((3, 3), np.float32))


def test_quality_with_labels_gives_the_reports_classes_on_the_map(iris):
    run_program(iris, "1\nr.results iris.csv RAMDOM r.weights 150 40 4 36 0.5 r.dead\n",
                env={"MORVANE_SEED": "4", "MORVANE_REPORT": "rep"})
    data, labels, _ = morvane.read_patterns(str(iris / "iris.csv"), 4)
    som = morvane.Trainer().train(data, 36, 40, 0.5, seed=4, normalize=False)
    q = morvane.quality(som.weights, data, side=som.side, normalize=False, labels=labels)
    nodes = list(csv.DictReader(io.StringIO((iris / "rep" / "run-1" / "nodes.tsv").read_text()), delimiter="\t"))
    assert [r["label"] for r in nodes] == [l if l is not None else "NA" for l in q.node_labels]
    shares = [float(r["label_share"]) if r["label_share"] != "NA" else None for r in nodes]
    assert shares == [None if np.isnan(s) else s for s in q.label_shares.tolist()]
    table = list(csv.DictReader(io.StringIO((iris / "rep" / "run-1" / "labels.tsv").read_text()), delimiter="\t"))
    assert [(r["label"], int(r["patterns"]), int(r["nodes_won"]), float(r["purity"])) for r in table] == q.label_table
    assert 0.5 < q.purity <= 1.0
    with pytest.raises(ValueError, match="needs 150 labels"):
        morvane.quality(som.weights, data, side=som.side, labels=labels[:3])
    assert morvane.quality(som.weights, data, side=som.side).node_labels is None


def test_progress_gets_the_reports_learning_curve_and_can_stop_training(iris):
    run_program(iris, "1\nr.results iris.csv RAMDOM r.weights 150 12 4 25 0.5 r.dead\n",
                env={"MORVANE_SEED": "2", "MORVANE_REPORT": "rep"})
    curve = list(csv.DictReader(io.StringIO((iris / "rep" / "run-1" / "curve.tsv").read_text()), delimiter="\t"))
    data, _, _ = morvane.read_patterns(str(iris / "iris.csv"), 4)
    seen = []
    som = morvane.Trainer().train(data, 25, 12, 0.5, seed=2, normalize=False, progress=lambda *a: seen.append(a))
    assert seen == [(int(c["iteration"]), float(np.float32(c["eta"])), float(c["mean_distance"])) for c in curve]
    assert values_text(som.weights) == (iris / "r.weights").read_text()

    class Enough(Exception):
        pass

    calls = []

    def stop_at_three(iteration, eta, distance):
        calls.append(iteration)
        if iteration == 3:
            raise Enough

    with pytest.raises(Enough):
        morvane.Trainer().train(data, 25, 12, 0.5, seed=2, progress=stop_at_three)
    assert calls == [0, 1, 2, 3]


def test_a_diverged_training_raises_as_the_program_stops(iris):
    (iris / "d.run").write_text("1\nr.results iris.csv RAMDOM r.weights 150 20 4 36 5 r.dead\n")
    done = subprocess.run([PROGRAM, "d.run"], cwd=iris, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          env=dict(os.environ, MORVANE_DISPLAY="headless", MORVANE_SEED="7"))
    assert done.returncode == 1
    message = "training diverged (the weights are no longer finite numbers); a smaller eta0 is needed"
    assert done.stderr == f"d.run: record 1: {message}\n"
    data, _, _ = morvane.read_patterns(str(iris / "iris.csv"), 4)
    with pytest.raises(ValueError, match=r"^training diverged \(the weights are no longer finite numbers\)"):
        morvane.Trainer().train(data, 36, 20, 5.0, seed=7, normalize=False)
    # Weights that overflow to infinity without passing through NaN, as
    # one step of eta0 3e38 takes them, are refused alike.
    with pytest.raises(ValueError, match=r"^training diverged \(the weights are no longer finite numbers\)"):
        morvane.Trainer().train(np.array([[-1.0, -1.0]]), 1, 1, 3e38, seed=1)


def test_results_and_figures_survive_pickling(iris):
    data, labels, _ = morvane.read_patterns(str(iris / "iris.csv"), 4)
    som = morvane.Trainer().train(data, 16, 5, 0.5, seed=1, normalize=False)
    for q in (morvane.quality(som.weights, data, side=som.side, dead=som.dead, normalize=False, labels=labels),
              morvane.quality(som.weights, data, side=som.side, normalize=False)):
        back = pickle.loads(pickle.dumps(q))
        assert repr(back) == repr(q)
        for name in ("quantization_error", "mean_squared_distance", "topographic_error", "topographic_faults",
                     "unhit_nodes", "dead_nodes", "side", "node_labels", "label_table", "purity"):
            assert getattr(back, name) == getattr(q, name), name
        for name in ("hits", "umatrix", "winners", "label_shares"):
            np.testing.assert_array_equal(getattr(back, name), getattr(q, name))
    back = pickle.loads(pickle.dumps(som))
    assert repr(back) == repr(som) and back.side == som.side and back.iterations_done == som.iterations_done
    assert back.threads == som.threads
    for name in ("weights", "activations", "dead", "winners"):
        np.testing.assert_array_equal(getattr(back, name), getattr(som, name))


def test_write_report_writes_the_programs_tables_for_a_trained_result(iris):
    run_program(iris, "1\nr.results iris.csv RAMDOM r.weights 150 25 4 36 0.5 r.dead\n",
                env={"MORVANE_SEED": "6", "MORVANE_REPORT": "rep"})
    data, labels, names = morvane.read_patterns(str(iris / "iris.csv"), 4)
    som = morvane.Trainer().train(data, 36, 25, 0.5, seed=6, normalize=False)
    morvane.write_report(str(iris / "py"), [som, som], [data, data], labels=labels, names=names, normalize=False)
    for table in ("nodes.tsv", "patterns.tsv", "labels.tsv"):
        want = (iris / "rep" / "run-1" / table).read_text()
        assert (iris / "py" / "run-1" / table).read_text() == want, table
        assert (iris / "py" / "run-2" / table).read_text() == want, table
    page = (iris / "py" / "index.html").read_text()
    assert "Labels on the map, run 1 " in page and "Labels on the map, run 2 " in page and "sepal_width" in page
    summary = list(csv.DictReader(io.StringIO((iris / "py" / "summary.tsv").read_text()), delimiter="\t"))
    program = list(csv.DictReader(io.StringIO((iris / "rep" / "summary.tsv").read_text()), delimiter="\t"))
    assert [r["qe"] for r in summary] == [program[0]["qe"]] * 2 and summary[0]["te"] == program[0]["te"]
    with pytest.raises(ValueError, match="one array per result"):
        morvane.write_report(str(iris / "py"), [som], [data, data])
    # A table that cannot be written (its name taken by a folder) is said,
    # and the page stays as it was, so the two never describe other runs.
    (iris / "taken" / "summary.tsv").mkdir(parents=True)
    (iris / "taken" / "index.html").write_text("earlier page")
    with pytest.raises(ValueError, match=r"^can.t create file .*summary\.tsv: Is a directory$"):
        morvane.write_report(str(iris / "taken"), som, data, labels=labels, normalize=False)
    assert (iris / "taken" / "index.html").read_text() == "earlier page"
    assert sorted(p.name for p in (iris / "taken").iterdir()) == ["index.html", "run-1", "summary.tsv"]
    # A page written again is a new file put in place of the old one, never
    # the old one cut and rewritten: a reader holding it open keeps it whole.
    before = (iris / "py" / "index.html")
    with open(before, "rb") as held:
        kept = held.read()
        held.seek(0)
        morvane.write_report(str(iris / "py"), som, data, labels=labels, normalize=False)
        assert held.read() == kept
    assert before.read_bytes() != kept
