#!/usr/bin/env python3
"""Checks the report's figures against a straightforward computation.

Each fixture is a run file with its data; the program trains it with
MORVANE_REPORT set, and the figures it reports (summary.tsv, run-R/nodes.tsv)
are compared with what numpy computes from the weights file the run wrote,
its pattern file and its dead-node file, and the winner of every pattern
(run-R/patterns.tsv) and the classes on the map (the label columns of
nodes.tsv, run-R/labels.tsv) with what follows from those winners and the
labels by the README's rules; each component plane's range (its hover
text on the page) with the weights' own. Every other column of summary.tsv,
each run's row of the page's table of runs, its facts, record, settings and
label tables, the links to its tables and the note of a record that stopped
the program are compared with what the run file, the options and the run's
known ending give. Hits, winners, ties, labels and the
topographic error must agree exactly (the tie fixtures hold values that are
exact in binary and in the weights file's six decimals); the distances agree
within the rounding of the weights file.

Usage: check_figures.py PROGRAM
"""
import html
import os
import re
import sys
import tempfile

import numpy as np

from report_fixture import main, read_tsv, run_fixture

PROGRAM = os.path.abspath(sys.argv[1])
TOL = 2e-5  # the weights file holds six decimals


def rows(text):
    return "\n".join(" ".join(repr(float(v)) for v in r) for r in text) + "\n"


# Weights of 3 x 3 maps over unit vectors, so that every distance is exact.
E = {"x": (1, 0, 0), "y": (0, 1, 0), "z": (0, 0, 1), "-x": (-1, 0, 0)}


def unit_map(names):
    return rows([E[n] for n in names])


# Nodes 1 and 8 both hold y, node 4 holds z, node 0 x and the rest -x: the
# ties of the fixtures below.
TIE_MAP = unit_map(["x", "y", "-x", "-x", "z", "-x", "-x", "-x", "y"])


def spiral(n, dims, seed):
    rng = np.random.default_rng(seed)
    return rng.uniform(0.1, 1.0, size=(n, dims))


FIXTURES = [
    # name, options, run file records, data files, keys, hand-known facts per run
    {
        # Pattern x wins node 0 alone; its second nearest is a tie between
        # node 1 (a neighbour) and node 8 (not one): the highest index takes
        # it, a topographic fault. Pattern y ties nodes 1 and 8 for the
        # winner: node 8 wins, node 1 is second, another fault. Pattern z
        # wins node 4, and the other eight tie for second: node 8, a diagonal
        # neighbour. eta0 = 0: nothing trains, the weights stay exact.
        "name": "tie_nearest_and_second",
        "runs": ["tie.results tie.patterns tie.init tie.weights 3 5 3 9 0 tie.dead"],
        "files": {"tie.init": TIE_MAP,
                  "tie.patterns": rows([E["x"], E["y"], E["z"]])},
        "expect": {1: {"ended": "learning rate no longer positive", "done": 0, "hits": {0: 1, 8: 1, 4: 1},
                       "te_faults": 2}},
    },
    {
        # The same ties, from a comma-separated file with a header and
        # labels. Patterns 0 and 1 both win node 0 alone: labels "b" and "a"
        # tie for its majority and "b", the file's first, takes it. Pattern 2
        # (y) goes to node 8 by the winner's tie rule, pattern 3 (z) to node 4.
        "name": "labels_and_ties",
        "runs": ["lab.results lab.csv tie.init lab.weights 4 5 3 9 0 lab.dead"],
        "files": {"tie.init": TIE_MAP,
                  "lab.csv": "u,v,w,class\n1,0,0,b\n1,0,0,a\n0,1,0,a\n# z next\n0,0,1,\"c d\"\n"},
        "plain": rows([E["x"], E["x"], E["y"], E["z"]]),
        "labels": ["b", "a", "a", "c d"],
        "expect": {1: {"ended": "learning rate no longer positive", "done": 0, "hits": {0: 2, 8: 1, 4: 1},
                       "node_labels": {0: ("b", 0.5), 8: ("a", 1.0), 4: ("c d", 1.0)},
                       "purity": {"b": 1.0, "a": 0.5, "c d": 1.0}}},
    },
    {
        # A pattern with an empty label counts in its node's hits but for no
        # label: z wins node 4 alone, which is left without a label, and the
        # three labelled patterns are all there are. A label may hold what
        # HTML does not take as it is.
        "name": "unlabelled_pattern",
        "runs": ["unl.results unl.csv tie.init unl.weights 4 5 3 9 0 unl.dead"],
        "files": {"tie.init": TIE_MAP,
                  "unl.csv": "u,v,w,class\n1,0,0,b<&\n1,0,0,a\n0,1,0,a\n0,0,1,\n"},
        "plain": rows([E["x"], E["x"], E["y"], E["z"]]),
        "labels": ["b<&", "a", "a", ""],
        "expect": {1: {"ended": "learning rate no longer positive", "done": 0, "hits": {0: 2, 8: 1, 4: 1},
                       "node_labels": {0: ("b<&", 0.5), 8: ("a", 1.0)},
                       "purity": {"b<&": 1.0, "a": 0.5}, "labelled": 3}},
    },
    {
        # The second nearest of x is node 4 alone, a diagonal neighbour of
        # node 0: no fault. Node 4's U-matrix value averages 8 neighbours,
        # node 0's (a corner) 3, node 1's (a border) 5.
        "name": "diagonal_and_border",
        "runs": ["diag.results diag.patterns diag.init diag.weights 2 5 3 9 0 diag.dead"],
        "files": {"diag.init": unit_map(["x", "-x", "-x", "-x", "y", "-x", "-x", "-x", "-x"]),
                  "diag.patterns": rows([E["x"], E["-x"]])},
        "expect": {1: {"ended": "learning rate no longer positive", "done": 0, "te_faults": 0, "hits": {0: 1, 8: 1}}},
    },
    {
        "name": "one_by_one",
        "runs": ["one.results one.patterns RAMDOM one.weights 12 4 3 1 0.3 one.dead"],
        "files": {"one.patterns": rows(spiral(12, 3, 1))},
        "expect": {1: {"ended": "completed", "done": 4, "te": "NA", "hits": {0: 12}}},
    },
    {
        # Every pair of nodes of a 2 x 2 map are neighbours: no fault can occur.
        "name": "two_by_two",
        "args": ["-e2", "-t50", "-T3", "-n0.25", "-a0.5", "-M4"],
        "runs": ["two.results two.patterns RAMDOM two.weights 30 6 2 4 0.4 two.dead"],
        "files": {"two.patterns": rows(spiral(30, 2, 2))},
        "expect": {1: {"ended": "completed", "done": 6, "te_faults": 0,
                       "settings": {"T2, report period (-e)": "2", "T1, learning time interval at the start (-t)": "50",
                                    "T1f, interval increase factor (-T)": "3", "NeighborSize (-n)": "0.25",
                                    "etaShrink0 (-a)": "0.5", "M, control panel period (-M)": "4"}}},
    },
    {
        # All patterns lie near x and node 0 starts there: with the smallest
        # neighbourhood (-n0) the far corner is never updated.
        "name": "dead_nodes",
        "args": ["-n0"],
        "runs": ["dead.results dead.patterns dead.init dead.weights 10 3 3 25 0.3 dead.dead"],
        "files": {"dead.init": unit_map(["x"] + ["-x"] * 24),
                  "dead.patterns": rows([(1.0, 0.01 * k, 0.005 * k) for k in range(10)])},
        "expect": {1: {"ended": "completed", "done": 3, "dead_at_least": 10,
                       "settings": {"NeighborSize (-n)": "0", "T1, learning time interval at the start (-t)": "1000",
                                    "etaShrink0 (-a)": "0.2", "M, control panel period (-M)": "3"}}},
    },
    {
        # Esc as the sixth key: iteration 0 stops after six patterns.
        "name": "esc_mid_iteration",
        "keys": b"abcde\x1b",
        "runs": ["esc.results esc.patterns RAMDOM esc.weights 20 5 3 16 0.5 esc.dead"],
        "files": {"esc.patterns": rows(spiral(20, 3, 3))},
        "expect": {1: {"ended": "Esc", "done": 0, "partial": 6, "curve": [(0, 6)]}},
    },
    {
        # The second run starts from the first one's weights; both are reported.
        "name": "chained_second_run",
        "runs": ["c1.results c.patterns RAMDOM c1.weights 40 8 2 25 0.5 c1.dead",
                 "c2.results c.patterns c1.weights c2.weights 40 6 2 25 0.1 c2.dead"],
        "files": {"c.patterns": rows(spiral(40, 2, 4))},
        "expect": {1: {"ended": "completed", "done": 8}, 2: {"ended": "completed", "done": 6}},
    },
    {
        # The third record's pattern file is missing: the program stops
        # there, and the page reports the two runs before it and says so.
        "name": "stopped_by_a_later_record",
        "runs": ["s1.results s.patterns RAMDOM s1.weights 15 4 3 9 0.5 s1.dead",
                 "s2.results s.patterns s1.weights s2.weights 15 2 3 9 0.2 s2.dead",
                 "s3.results missing.patterns RAMDOM s3.weights 15 4 3 9 0.5 s3.dead"],
        "files": {"s.patterns": rows(spiral(15, 3, 5))},
        "stops": {"status": 1, "reported": 2},
        "expect": {1: {"ended": "completed", "done": 4}, 2: {"ended": "completed", "done": 2}},
    },
]


def page_text(text):
    for a, b in (("&", "&amp;"), ("<", "&lt;"), (">", "&gt;"), ('"', "&quot;"), ("'", "&#39;")):
        text = text.replace(a, b)
    return text


def unit(v):
    n = np.sqrt((v * v).sum(axis=1, keepdims=True))
    return np.where(n > 0, v / np.where(n > 0, n, 1), v)


def winner_rule(d):
    """Lowest distance; an equal one further on takes over."""
    best = 0
    for i in range(1, len(d)):
        if not d[i] > d[best]:
            best = i
    return best


def expected_figures(weights, patterns, side, dead):
    nodes = side * side
    d2 = ((patterns[:, None, :] - weights[None, :, :]) ** 2).sum(axis=2)
    win = [winner_rule(r) for r in d2]
    second = []
    for p, r in enumerate(d2):
        rest = [i for i in range(nodes) if i != win[p]]
        second.append(rest[winner_rule([r[i] for i in rest])] if rest else None)
    dist = np.sqrt(d2[np.arange(len(win)), win])
    faults = sum(1 for a, b in zip(win, second)
                 if b is not None and max(abs(a // side - b // side), abs(a % side - b % side)) > 1)
    hits = np.bincount(win, minlength=nodes)
    umat = np.zeros(nodes)
    for n in range(nodes):
        r, c = divmod(n, side)
        ds = [np.sqrt(((weights[n] - weights[rr * side + cc]) ** 2).sum())
              for rr in range(r - 1, r + 2) for cc in range(c - 1, c + 2)
              if (rr, cc) != (r, c) and 0 <= rr < side and 0 <= cc < side]
        umat[n] = np.mean(ds) if ds else 0.0
    return {"win": win, "second": second, "dist": dist, "qe": dist.mean(), "mse": (dist ** 2).mean(),
            "faults": faults,
            "te": faults / len(win) if nodes > 1 else None, "hits": hits, "umatrix": umat,
            "unhit": int((hits == 0).sum()), "dead": int(np.count_nonzero(dead))}


def majority_labels(labels, win, nodes):
    """Per node: the label most of its patterns carry, a tie to the label the file gives first."""
    order = [name for name in dict.fromkeys(labels) if name]
    result = {}
    for n in range(nodes):
        counts = [sum(1 for l, w in zip(labels, win) if w == n and l == name) for name in order]
        if max(counts, default=0) > 0:
            best = counts.index(max(counts))
            result[n] = (order[best], counts[best] / sum(1 for w in win if w == n))
    return result


def check_patterns(fail, r, tmp, want, labels, side):
    got = read_tsv(os.path.join(tmp, "rep", f"run-{r}", "patterns.tsv"))
    if len(got) != len(want["win"]):
        return fail(f"run {r}: {len(got)} rows in patterns.tsv")
    for p, row in enumerate(got):
        w, s = want["win"][p], want["second"][p]
        expect = {"pattern": str(p), "winner": str(w), "row": str(w // side), "column": str(w % side),
                  "second": "NA" if s is None else str(s),
                  "neighbours": "NA" if s is None else
                  str(int(max(abs(w // side - s // side), abs(w % side - s % side)) <= 1))}
        if labels is not None:
            expect["label"] = labels[p] or "NA"
        for key, value in expect.items():
            if row[key] != value:
                fail(f"run {r}: pattern {p}: {key} {row[key]} != {value}")
        if not np.isclose(float(row["distance"]), want["dist"][p], rtol=TOL, atol=TOL):
            fail(f"run {r}: pattern {p}: distance {row['distance']} != {want['dist'][p]}")


def check_labels(fail, r, tmp, nodes, want, labels, hand, section):
    nodes_n = len(nodes)
    major = majority_labels(labels, want["win"], nodes_n)
    for n, row in enumerate(nodes):
        expect = major.get(n, ("NA", None))
        share = None if row["label_share"] == "NA" else float(row["label_share"])
        if (row["label"], share) != expect:
            fail(f"run {r}: node {n}: label {row['label']} {row['label_share']} != {expect}")
    for n, (label, share) in hand.get("node_labels", {}).items():
        if major.get(n) != (label, share):
            fail(f"run {r}: node {n}: computed {major.get(n)}, ({label}, {share}) known")
    table = {row["label"]: row for row in read_tsv(os.path.join(tmp, "rep", f"run-{r}", "labels.tsv"))}
    names = [name for name in dict.fromkeys(labels) if name]
    if list(table) != names:
        fail(f"run {r}: labels.tsv holds {list(table)}, the file {names}")
    page_rows = []
    agree_all = 0
    for name in names:
        mine = [p for p, l in enumerate(labels) if l == name]
        agree = sum(1 for p in mine if major.get(want["win"][p], (None,))[0] == name)
        expect = (str(len(mine)), str(sum(1 for v in major.values() if v[0] == name)), agree / len(mine))
        agree_all += agree
        page_rows.append(f'<tr><td>{html.escape(name, quote=False)}</td><td class="n">{expect[0]}</td>'
                         f'<td class="n">{expect[1]}</td><td class="n">{expect[2]:.4g}</td></tr>')
        row = table.get(name)
        if row is None or (row["patterns"], row["nodes_won"], float(row["purity"])) != expect:
            fail(f"run {r}: label {name}: {row} != {expect}")
        if name in hand.get("purity", {}) and expect[2] != hand["purity"][name]:
            fail(f"run {r}: label {name}: purity {expect[2]}, {hand['purity'][name]} known")
    labelled = sum(1 for l in labels if l)
    if "labelled" in hand and labelled != hand["labelled"]:
        fail(f"run {r}: {labelled} labelled patterns, {hand['labelled']} known")
    page_table = ('<table><tr><th>label</th><th>patterns</th><th>nodes won</th><th>on a node of their label</th></tr>' +
                  "".join(page_rows) + f'<tr><th>all labelled</th><td class="n">{labelled}</td><td></td>'
                  f'<td class="n">{agree_all / labelled:.4g} (purity)</td></tr></table>')
    if page_table not in section:
        got = section[section.find("<table><tr><th>label</th>"):]
        fail(f"run {r}: the page's label table is {got[:got.find('</table>') + 8]!r}, not {page_table!r}")


def section_of(page, r):
    start = page.find(f'<section id="run-{r}">')
    return page[start:page.find("</section>", start)] if start >= 0 else ""


def g6(v):
    return "%.6g" % v


def cells_of(html_row):
    return re.findall(r"<td[^>]*>(.*?)</td>", html_row)


def got_setting(section, name):
    found = re.search(r"<tr><th>" + re.escape(name) + r"</th><td>([^<]*)</td></tr>", section)
    return found.group(1) if found else None


def check_run_facts(fail, r, fields, row, page, want, hand, curve, npat, labelled, neighbor_size):
    """Every column of a run's summary.tsv row, its row of the page's run
    table and its facts and record tables, from the run file, the options
    and what the run is known to have done."""
    nin, side = int(fields[6]), int(np.sqrt(int(fields[7])))
    iterations = int(fields[5])
    done, partial = hand["done"], hand.get("partial", 0)
    files = f"{fields[3]}, {fields[0]}, {fields[9]}"
    expect = {"run": str(r), "weights_out": fields[3], "files": files, "side": str(side), "nodes": str(side * side),
              "inputs": str(nin), "patterns": str(npat), "iterations": str(iterations),
              "iterations_done": str(done), "partial_patterns": str(partial), "ended": hand["ended"]}
    for key, value in expect.items():
        if row[key] != value:
            fail(f"run {r}: summary {key} {row[key]!r} != {value!r}")
    # The rates at the end are those of the last step the curve records.
    eta0, eta = np.float32(row["eta0_final"]), np.float32(row["eta_last"])
    if curve:
        if (eta0, eta) != (np.float32(curve[-1]["eta0"]), np.float32(curve[-1]["eta"])):
            fail(f"run {r}: rates {eta0} / {eta}, the curve ends at {curve[-1]['eta0']} / {curve[-1]['eta']}")
    elif eta0 != np.float32(fields[8]):
        fail(f"run {r}: eta0 {eta0} at the end of a run with no step, {fields[8]} at its start")
    wall = float(row["wall_seconds"])
    if not (np.isfinite(wall) and wall >= 0):
        fail(f"run {r}: wall time {row['wall_seconds']}")
    te = "undefined" if want["te"] is None else g6(float(row["te"]))
    table_row = [f'<a href="#run-{r}">{r}</a>', files, str(side), str(nin), str(npat), f"{done} of {iterations}",
                 hand["ended"], g6(float(row["qe"])), te, row["dead_nodes"]]
    start = page.find(f'<tr><td><a href="#run-{r}">')
    got = cells_of(page[start:page.find("</tr>", start)]) if start >= 0 else None
    if got != table_row:
        fail(f"run {r}: run table row {got} != {table_row}")
    section = section_of(page, r)
    ended = hand["ended"] + (f" in iteration {done}, after {partial} of {npat} patterns" if partial else "")
    te_cell = ("undefined (a 1 &#215; 1 map has no second node)" if want["te"] is None
               else f"{g6(float(row['te']))} ({want['faults']} of {npat})")
    facts = {"quantization error (mean distance to the winner)": g6(float(row["qe"])),
             "mean squared distance": g6(float(row["mean_squared_distance"])), "topographic error": te_cell,
             "nodes that win no pattern": f"{want['unhit']} of {side * side}",
             "dead nodes (never updated)": str(want["dead"]), "ended": ended,
             "iterations done": f"{done} of {iterations}",
             "final eta0 / last step's eta": f"{g6(float(eta0))} / {g6(float(eta))}",
             "wall time (training, files and figures; not the page)": "%.3f s" % wall}
    links = (f'<p class="note">Tables: <a href="run-{r}/curve.tsv">curve.tsv</a>, <a href="run-{r}/nodes.tsv">'
             f'nodes.tsv</a>, <a href="run-{r}/patterns.tsv">patterns.tsv</a>' +
             (f', <a href="run-{r}/labels.tsv">labels.tsv</a>' if labelled else "") + "</p>")
    if not section.endswith(links):
        fail(f"run {r}: the section ends with {section[-300:]!r}, not {links!r}")
    # Patterns read from a file: two inputs are drawn as they are, more on their principal plane.
    name = f"run {r} ({fields[3]})"
    shown = {f"<title>Map in input space, {name}</title>": nin == 2,
             f"<title>Map in input space (principal components), {name}</title>": nin > 2}
    for title, is_shown in shown.items():
        if (title in section) != is_shown:
            fail(f"run {r}: {title!r} {'missing' if is_shown else 'drawn'} for {nin} inputs")
    radius_term = int(side * neighbor_size)
    if got_setting(section, "Neighborhood0, radius term of the first interval") != str(radius_term):
        fail(f"run {r}: Neighborhood0 {got_setting(section, 'Neighborhood0, radius term of the first interval')}, "
             f"{radius_term} from the side and -n")
    # The first run's first iteration lies in its first interval.
    if r == 1 and curve and curve[0]["radius"] != str(radius_term + 1):
        fail(f"run {r}: radius {curve[0]['radius']} in iteration 0, {radius_term + 1} from the side and -n")
    names = ["results", "patterns", "weights", "weights out", "nPatterns", "nIterations", "nInputNodes",
             "nOutputNodes (asked for)", "eta0", "dead file"]
    record = dict(zip(names, fields))
    got = dict(re.findall(r"<tr><th>([^<]*)</th><td[^>]*>(.*?)</td></tr>", section))
    for key, value in list(facts.items()) + list(record.items()) + list(hand.get("settings", {}).items()):
        if key == "eta0" and key in got:
            if np.float32(got[key]) != np.float32(value):
                fail(f"run {r}: record eta0 {got[key]} != {value}")
        elif got.get(key) != value:
            fail(f"run {r}: {key!r} is {got.get(key)!r}, not {value!r}")


PLANE_RE = re.compile(r"<g><title>component (\d+)(?:, ([^:<]*))?: ([^<]*)</title>")


def check_planes(fail, r, page, weights, names):
    """Each plane's range is its component's, lowest to highest weight."""
    planes = PLANE_RE.findall(section_of(page, r))
    if [int(j) for j, _, _ in planes] != list(range(min(weights.shape[1], 64))):
        return fail(f"run {r}: planes {[j for j, _, _ in planes]}")
    for j, name, text in planes:
        j = int(j)
        lo, hi = weights[:, j].min(), weights[:, j].max()
        if names and html.unescape(name) != names[j]:
            fail(f"run {r}: plane {j} named {name!r}, the header says {names[j]!r}")
        if text.startswith("constant, "):
            ok = hi - lo <= 1e-6 + 2 * TOL and np.isclose(float(text[10:]), lo, rtol=1e-3, atol=TOL)
        else:
            got = [float(v) for v in text.split(" to ")]
            ok = np.allclose(got, [lo, hi], rtol=1e-3, atol=TOL)
        if not ok:
            fail(f"run {r}: plane {j} says {text!r}, the weights run from {lo} to {hi}")


def check(fx, failures):
    def fail(msg):
        failures.append(f"{fx['name']}: {msg}")

    with tempfile.TemporaryDirectory() as tmp:
        # The neighbourhood's radius term is side x -n, toward zero (-n0.5 when not given).
        neighbor_size = float(np.float32(next((a[2:] for a in fx.get("args", []) if a.startswith("-n")), "0.5")))
        res = run_fixture(PROGRAM, tmp, fx, fx["files"].items(), seed=7)
        stops = fx.get("stops")
        if res.returncode != (stops["status"] if stops else 0) or bool(res.stderr) != bool(stops):
            return fail(f"status {res.returncode}, stderr {res.stderr!r}")
        n = stops["reported"] if stops else len(fx["runs"])
        summary = read_tsv(os.path.join(tmp, "rep", "summary.tsv"))
        if len(summary) != n:
            return fail(f"{len(summary)} rows in summary.tsv")
        with open(os.path.join(tmp, "rep", "index.html")) as f:
            head = f.read()
        heading = (f'<h1>morvane report: f.run</h1><p class="note">{n} {"run" if n == 1 else "runs"} reported.')
        if heading not in head:
            fail(f"the page does not open with {heading!r}")
        stop = re.findall(r'<p class="stop">.*?</p>', head)
        want_stop = [f'<p class="stop">The program stopped at record {n + 1} of the run file, with the message: '
                     f'<q>{page_text(res.stderr.decode().strip())}</q>. That record and the ones after it are not '
                     f'reported.</p>'] if stops else []
        if stop != want_stop:
            fail(f"the page says {stop}, not {want_stop}")
        if len(re.findall(r'<section id="run-', head)) != n:
            fail(f"the page has {len(re.findall(r'<section id=.run-', head))} sections, not {n}")
        for r, (record, row) in enumerate(zip(fx["runs"], summary), start=1):
            fields = record.split()
            npat, nin, nout = int(fields[4]), int(fields[6]), int(fields[7])
            side = int(np.sqrt(nout))
            weights = np.loadtxt(os.path.join(tmp, fields[3])).reshape(side * side, nin)
            if "plain" in fx:
                patterns = unit(np.array(fx["plain"].split(), dtype=float).reshape(-1, nin)[:npat])
            else:
                patterns = unit(np.loadtxt(os.path.join(tmp, fields[1])).reshape(-1, nin)[:npat])
            dead = np.array(open(os.path.join(tmp, fields[9])).read().split(), dtype=int)
            nodes = read_tsv(os.path.join(tmp, "rep", f"run-{r}", "nodes.tsv"))
            got_hits = np.array([int(n["hits"]) for n in nodes])
            got_umat = np.array([float(n["umatrix"]) for n in nodes])
            got_dead = np.array([int(n["dead"]) for n in nodes])
            want = expected_figures(weights, patterns, side, dead)
            check_patterns(fail, r, tmp, want, fx.get("labels"), side)
            header = None
            if fields[1].endswith(".csv"):
                header = open(os.path.join(tmp, fields[1])).readline().strip().split(",")
            with open(os.path.join(tmp, "rep", "index.html")) as f:
                page = f.read()
            check_planes(fail, r, page, weights, header)
            if fx.get("labels"):
                check_labels(fail, r, tmp, nodes, want, fx["labels"], fx["expect"].get(r, {}), section_of(page, r))
            curve = read_tsv(os.path.join(tmp, "rep", f"run-{r}", "curve.tsv"))
            check_run_facts(fail, r, fields, row, page, want, fx["expect"][r], curve, len(patterns),
                            any(fx.get("labels", [])), neighbor_size)
            # One point per whole iteration of all the patterns, and one for an iteration Esc cut short.
            hand = fx["expect"][r]
            points = [(i, len(patterns)) for i in range(hand["done"])]
            points += [(hand["done"], hand["partial"])] if "partial" in hand else []
            if [(int(c["iteration"]), int(c["patterns"])) for c in curve] != points:
                fail(f"run {r}: curve points {[(c['iteration'], c['patterns']) for c in curve]} != {points}")
            for n, node in enumerate(nodes):
                if (node["node"], node["row"], node["column"]) != (str(n), str(n // side), str(n % side)):
                    fail(f"run {r}: nodes.tsv row {n} is node {node['node']} at {node['row']}, {node['column']}")
                if header and not np.allclose([float(node[h]) for h in header[:nin]], weights[n], rtol=TOL, atol=TOL):
                    fail(f"run {r}: node {n}'s weights {[node[h] for h in header[:nin]]} != {weights[n].tolist()}")
            if not np.isclose(float(row["qe"]), want["qe"], rtol=TOL, atol=TOL):
                fail(f"run {r}: QE {row['qe']} != {want['qe']}")
            if not np.isclose(float(row["mean_squared_distance"]), want["mse"], rtol=TOL, atol=TOL):
                fail(f"run {r}: mean squared distance {row['mean_squared_distance']} != {want['mse']}")
            if want["te"] is None:
                if row["te"] != "NA":
                    fail(f"run {r}: TE {row['te']} on a 1 x 1 map")
            elif float(row["te"]) != want["te"]:
                fail(f"run {r}: TE {row['te']} != {want['te']}")
            if not np.array_equal(got_hits, want["hits"]):
                fail(f"run {r}: hits {got_hits.tolist()} != {want['hits'].tolist()}")
            if int(row["unhit_nodes"]) != want["unhit"]:
                fail(f"run {r}: unhit nodes {row['unhit_nodes']} != {want['unhit']}")
            if not np.allclose(got_umat, want["umatrix"], rtol=TOL, atol=TOL):
                fail(f"run {r}: U-matrix {got_umat.tolist()} != {want['umatrix'].tolist()}")
            if int(row["dead_nodes"]) != want["dead"] or not np.array_equal(got_dead, dead):
                fail(f"run {r}: dead {row['dead_nodes']} / {got_dead.tolist()} != file {dead.tolist()}")
            # What is known by hand, so that a fault shared by both sides shows too.
            hand = fx["expect"].get(r, {})
            if "ended" in hand and row["ended"] != hand["ended"]:
                fail(f"run {r}: ended {row['ended']!r}")
            if "te" in hand and row["te"] != hand["te"]:
                fail(f"run {r}: TE {row['te']}")
            if "te_faults" in hand and want["faults"] != hand["te_faults"]:
                fail(f"run {r}: {want['faults']} topographic faults, {hand['te_faults']} known")
            for node, count in hand.get("hits", {}).items():
                if got_hits[node] != count:
                    fail(f"run {r}: node {node} wins {got_hits[node]}, {count} known")
            if "dead_at_least" in hand and int(row["dead_nodes"]) < hand["dead_at_least"]:
                fail(f"run {r}: only {row['dead_nodes']} dead nodes")
            if "partial" in hand and int(row["partial_patterns"]) != hand["partial"]:
                fail(f"run {r}: partial iteration of {row['partial_patterns']} patterns")
            if "curve" in hand:
                got = [(int(c["iteration"]), int(c["patterns"])) for c in curve]
                if got != hand["curve"]:
                    fail(f"run {r}: curve {got}")


if __name__ == "__main__":
    sys.exit(main(FIXTURES, check, f"report figures: {len(FIXTURES)} fixtures agree with numpy"))
