"""What write_report draws and counts for a result: the map in input space
as its inputs call for, and the dead nodes the result holds."""

import csv
import io
import types

import numpy as np

import morvane
from conftest import EXAMPLES


def summary_of(folder):
    return list(csv.DictReader(io.StringIO((folder / "summary.tsv").read_text()), delimiter="\t"))


def test_a_map_of_more_than_two_inputs_is_projected_and_one_of_two_is_not(tmp_path):
    (tmp_path / "iris.csv").write_bytes((EXAMPLES / "iris.csv").read_bytes())
    four, _, _ = morvane.read_patterns(str(tmp_path / "iris.csv"), 4)
    two = morvane.synthetic("S", 40, seed=3)
    for data, is_projected in ((four, True), (two, False)):
        som = morvane.Trainer().train(data, 9, 5, 0.5, seed=6, normalize=False)
        folder = tmp_path / ("four" if is_projected else "two")
        morvane.write_report(str(folder), som, data, normalize=False)
        page = (folder / "index.html").read_text()
        assert ("Map in input space (principal components), run 1" in page) == is_projected
        assert ("Each node at its weights (components 0 and 1)" in page) == (not is_projected)


def test_the_dead_nodes_are_the_results_own(tmp_path):
    data = morvane.synthetic("C", 30, seed=4)
    som = morvane.Trainer().train(data, 9, 5, 0.5, seed=6)
    for dead in (np.zeros(9, bool), np.array([1, 0, 0, 1, 1, 0, 0, 0, 1], bool)):
        result = types.SimpleNamespace(weights=som.weights, side=som.side, dead=dead)
        folder = tmp_path / str(int(dead.sum()))
        morvane.write_report(str(folder), result, data)
        assert summary_of(folder)[0]["dead_nodes"] == str(int(dead.sum()))
        nodes = list(csv.DictReader(io.StringIO((folder / "run-1" / "nodes.tsv").read_text()), delimiter="\t"))
        assert [int(n["dead"]) for n in nodes] == [int(d) for d in dead]
