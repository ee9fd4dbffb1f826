#!/usr/bin/env python3
"""Checks what each of the report's pictures shows against the run's tables.

Each fixture is a run file over a comma-separated pattern file with a header,
so that nodes.tsv carries every weight as the float the program holds. The
program trains it with MORVANE_REPORT set; every picture on the page is
parsed as XML (and the prototypes' inline PNG inflated by hand), and each
cell's colour, place and hover text, each scale end, tick, mark and legend
entry is recomputed here from nodes.tsv, patterns.tsv, curve.tsv and the
pattern file: the hit map and the U-matrix, the labels on the map, the
component planes, the prototypes, the map in input space and the learning
curve's points, the principal plane by numpy.

Usage: check_pictures.py PROGRAM
"""
import base64
import math
import os
import re
import struct
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

import numpy as np

from report_fixture import main, read_tsv, run_fixture

PROGRAM = os.path.abspath(sys.argv[1])

# The report's colour scale: dark blue through green to yellow.
SCALE = [(68, 1, 84), (72, 40, 120), (62, 73, 137), (49, 104, 142), (38, 130, 142),
         (31, 158, 137), (53, 183, 121), (110, 206, 88), (181, 222, 43), (253, 231, 37)]
LABEL_COLOURS = ["#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b",
                 "#e377c2", "#17becf", "#bcbd22", "#393b79", "#ffbb78", "#98df8a"]
OTHER_LABELS = "#8a8a8a"  # every label past the twelfth
DEAD_MARK = "dead node (never updated in the run)"


def colour(f):
    f = 0.0 if not f >= 0.0 else min(f, 1.0)
    x = f * (len(SCALE) - 1)
    i = min(int(x), len(SCALE) - 2)
    u = x - i
    return "#" + "".join("%02x" % math.floor(a + u * (b - a) + 0.5) for a, b in zip(SCALE[i], SCALE[i + 1]))


def g4(v):
    return "%.4g" % v


def ticks(lo, hi, wanted, min_step=0.0):
    """Round steps of 1, 2 or 5 times a power of ten; an axis from 0 ends at or above hi."""
    raw = (hi - lo) / wanted
    mag = 10.0 ** math.floor(math.log10(raw))
    norm = raw / mag
    step = max(min_step, (1.0 if norm < 1.5 else 2.0 if norm < 3.5 else 5.0 if norm < 7.5 else 10.0) * mag)
    t, v = [], math.ceil(lo / step - 1e-9) * step
    while v <= hi + step * 1e-9:
        t.append(0.0 if abs(v) < step * 1e-9 else v)
        v += step
    if lo == 0.0 and t[-1] < hi - step * 1e-9:
        t.append(t[-1] + step)
    return t


def spiral(n, dims, seed, labels=None, low=-1.0):
    rng = np.random.default_rng(seed)
    pts = rng.uniform(low, 1.0, size=(n, dims))
    head = ",".join(f"c{j}" for j in range(dims)) + (",class" if labels else "")
    body = [",".join("%.5f" % v for v in p) + (f",{labels[k % len(labels)]}" if labels else "")
            for k, p in enumerate(pts)]
    return head + "\n" + "\n".join(body) + "\n"


FIXTURES = [
    # name, options, run file records, pattern file
    # Short intervals and a small neighbourhood, so that the map unfolds.
    {"name": "labels_4x4_three_inputs", "args": ["-t30", "-T2", "-n0.25"],
     "runs": ["a.results a.csv RAMDOM a.weights 40 8 3 16 0.4 a.dead"],
     "csv": ("a.csv", spiral(40, 3, 11, ["north", "south & east beyond the legend's reach", "west"]))},
    # The smallest neighbourhood leaves nodes dead, so the hit map marks them.
    {"name": "dead_5x5_two_inputs", "args": ["-n0"],
     "runs": ["d.results d.csv RAMDOM d.weights 12 2 2 25 0.3 d.dead"],
     "csv": ("d.csv", spiral(12, 2, 12))},
    {"name": "images_3x3_sixteen_inputs", "args": ["-t20", "-n0.3"],
     "runs": ["i.results i.csv RAMDOM i.weights 30 6 16 9 0.5 i.dead"],
     "csv": ("i.csv", spiral(30, 16, 13, ["p", "q"]))},
    # eta0 = 0 keeps the weights where they start: node 0 wins 10 patterns,
    # node 4 six, the rest none, so node 4 sits at 0.6 of the hit scale, the
    # last share written in white.
    {"name": "hits_at_three_fifths",
     "runs": ["h.results h.csv h.init h.weights 16 2 2 9 0 h.dead"],
     "files": {"h.init": "1 0\n0 -1\n-1 0\n0 -1\n0 1\n0 -1\n-1 0\n0 -1\n-1 0\n"},
     "csv": ("h.csv", "c0,c1\n" + "1,0\n" * 10 + "0,1\n" * 6)},
    # 22 nodes a side: cells of 16 px, the smallest that still show their
    # hits; 24 a side: too small, and the dead nodes are crossed out.
    {"name": "values_at_16_px", "args": ["-n0"],
     "runs": ["v.results v.csv RAMDOM v.weights 30 1 2 484 0.3 v.dead"],
     "csv": ("v.csv", spiral(30, 2, 15))},
    {"name": "crosses_at_15_px", "args": ["-n0"],
     "runs": ["x.results x.csv RAMDOM x.weights 30 1 2 576 0.3 x.dead"],
     "csv": ("x.csv", spiral(30, 2, 16))},
    # Esc as the fifth key: the last point stands at the share presented.
    {"name": "esc_mid_iteration", "keys": b"abcd\x1b",
     "runs": ["e.results e.csv RAMDOM e.weights 12 5 3 9 0.4 e.dead"],
     "csv": ("e.csv", spiral(12, 3, 17))},
    # Fifteen labels: the last three share one grey and one legend entry.
    {"name": "more_labels_than_colours", "args": ["-t30", "-n0.25"],
     "runs": ["m.results m.csv RAMDOM m.weights 45 6 3 25 0.4 m.dead"],
     "csv": ("m.csv", spiral(45, 3, 19, [f"kind {k}" for k in range(15)]))},
    # Every weight the same: each plane is constant, the image mid grey.
    {"name": "flat_image",
     "runs": ["f.results f.csv f.init f.weights 3 1 16 4 0 f.dead"],
     "files": {"f.init": "0.25 " * 64 + "\n"},
     "csv": ("f.csv", spiral(3, 16, 18))},
    # Weights that stay positive: bars from the bottom, no zero line.
    {"name": "positive_profiles",
     "runs": ["p.results p.csv p.init p.weights 10 3 4 4 0.3 p.dead"],
     "files": {"p.init": "0.5 " * 16 + "\n"},
     # Headings of more than 21 characters (UTF-8 counted) are cut short.
     "csv": ("p.csv", "c0,weight of the second input," + "\u00fc" * 19 + "," + "\u00fc" * 20 + "\n"
             + spiral(10, 4, 20, low=0.1).split("\n", 1)[1])},
    # Patterns and nodes on a short arc below zero: tick numbers such as
    # -0.65 need more room on the left than the least.
    {"name": "narrow_negative_arc",
     "runs": ["n.results n.csv n.init n.weights 8 2 2 4 0.3 n.dead"],
     "files": {"n.init": "".join("%.6f %.6f\n" % (math.cos(a), math.sin(a))
                                 for a in np.radians([218.0, 224.0, 228.0, 232.0]))},
     "csv": ("n.csv", "c0,c1\n" + "".join("%.6f,%.6f\n" % (math.cos(a), math.sin(a))
                                          for a in np.radians(np.linspace(215.0, 235.0, 8))))},
    # A map of one node: no neighbours, a single cell, a single number.
    {"name": "one_node",
     "runs": ["o.results o.csv RAMDOM o.weights 6 2 4 1 0.3 o.dead"],
     "csv": ("o.csv", spiral(6, 4, 14))},
]


def f32(text):
    return float(np.float32(text))


def pictures(section):
    """The section's pictures by the first words of their titles."""
    out = {}
    for text in re.findall(r"<svg .*?</svg>", section, re.S):
        root = ET.fromstring(text.replace(' xmlns="http://www.w3.org/2000/svg"', ""))
        out[root.find("title").text.split(",")[0]] = root
    return out


def titled_rects(root):
    return [r for r in root.iter("rect") if r.find("title") is not None]


def check_grid(fail, root, side, values, show_values, scale_label, dead):
    cell = min(max(360 // side, 6), 40)
    left, top, size = 52, 60, cell * side
    lo, hi = min(values), max(values)
    span = hi - lo if hi > lo else 1.0
    rects = titled_rects(root)
    if len(rects) != side * side:
        return fail(f"{len(rects)} cells")
    widest = max(len(str(round(v))) for v in values)
    has_values = show_values and cell >= 16 and 6.5 * widest + 2.0 <= cell
    texts = {(t.get("x"), t.get("y")): t for t in root.iter("text")}
    marks = [p for p in root.iter("path") if p.get("stroke") == "#e8465a" or p.get("fill") == "#e8465a"]
    for n, rect in enumerate(rects):
        r, c = divmod(n, side)
        f = (values[n] - lo) / span
        text = ("%.0f" % values[n]) if show_values else g4(values[n])
        tip = f"node {n}, row {r}, column {c}: {scale_label} {text}" + (f"; {DEAD_MARK}" if dead and dead[n] else "")
        want = {"x": str(left + c * cell), "y": str(top + r * cell), "width": str(cell), "height": str(cell),
                "fill": colour(f)}
        got = {k: rect.get(k) for k in want}
        if got != want or rect.find("title").text != tip:
            fail(f"cell {n}: {got} {rect.find('title').text!r}, want {want} {tip!r}")
        value = texts.get((str(left + c * cell + cell // 2), str(top + r * cell + cell // 2 + 4)))
        if has_values and (value is None or value.text != text or value.get("fill") != ("#000" if f > 0.6 else "#fff")):
            fail(f"cell {n}: value text {None if value is None else (value.text, value.get('fill'))}")
        if not has_values and value is not None and value.get("class") == "c":
            fail(f"cell {n}: a value written in a cell of {cell} px")
    if dead is not None:
        corner = [(int(m.group(1)), int(m.group(2))) for p in marks if p.get("fill") == "#e8465a"
                  and (m := re.match(r"M(\d+) (\d+)h", p.get("d")))]
        a = cell * 3 // 5
        cross = [(int(m.group(1)), int(m.group(2))) for p in marks if p.get("stroke") == "#e8465a"
                 and (m := re.fullmatch(rf"M(\d+) (\d+)l{a} {a}m0 -{a}l-{a} {a}", p.get("d")))
                 and p.get("stroke-width") == ("2" if cell >= 12 else "1")]
        if has_values:
            want = [(left + (n % side) * cell + cell - cell // 3, top + (n // side) * cell)
                    for n in range(side * side) if dead[n]]
            got = corner[:-1] if corner and corner[-1][0] == left else corner  # the legend's mark comes last
        else:
            want = [(left + (n % side) * cell + cell // 5, top + (n // side) * cell + cell // 5)
                    for n in range(side * side) if dead[n]]
            got = cross
        if got != want:
            fail(f"dead marks at {got}, want {want}")
        legend = [t.text for t in root.iter("text") if t.text and t.text.startswith(DEAD_MARK)]
        if legend != [DEAD_MARK + ("" if any(dead) else " (none here)")]:
            fail(f"mark legend {legend}")
    bar_x = left + size + 14 + 18
    bar_h = max(min(size, 240), 170)
    ends = [(t.get("y"), t.text) for t in root.iter("text") if t.get("x") == str(bar_x)]
    if ends != [(str(top + 9), g4(hi)), (str(top + bar_h), g4(lo))]:
        fail(f"scale ends {ends}, want {g4(lo)} to {g4(hi)}")
    columns = [(t.get("x"), t.text) for t in root.iter("text") if t.get("y") == str(top - 4)]
    rows = [(t.get("y"), t.text) for t in root.iter("text") if t.get("x") == str(left - 4)]
    # The last number stands half a cell (rounded down) before the frame's end.
    ends = [(cell // 2, "0")] + ([(size - cell // 2, str(side - 1))] if side > 1 else [])
    if (columns != [(str(left + at), k) for at, k in ends]
            or rows != [(str(top + at + 4), k) for at, k in ends]):
        fail(f"column numbers {columns}, row numbers {rows}")


def check_label_map(fail, root, side, nodes, names, counts):
    cell = min(max(360 // side, 6), 40)
    left, top, size = 34, 44, cell * side
    rects = titled_rects(root)
    if len(rects) != side * side:
        return fail(f"{len(rects)} cells")
    for n, rect in enumerate(rects):
        row = nodes[n]
        r, c = divmod(n, side)
        tip = f"node {n}, row {r}, column {c}: {row['hits']} hits" + "".join(
            f"; {names[l]} {k}" for l, k in sorted(counts.get(n, {}).items()))
        want = {"x": str(left + c * cell), "y": str(top + r * cell), "fill": "#fff", "fill-opacity": None}
        if row["label"] != "NA":
            l = names.index(row["label"])
            want["fill"] = LABEL_COLOURS[l] if l < len(LABEL_COLOURS) else OTHER_LABELS
            want["fill-opacity"] = "%.3f" % (0.2 + 0.8 * float(row["label_share"]))
        got = {k: rect.get(k) for k in want}
        if got != want or rect.find("title").text != tip:
            fail(f"label cell {n}: {got} {rect.find('title').text!r}, want {want} {tip!r}")
    total = {}
    for per_node in counts.values():
        for l, k in per_node.items():
            total[l] = total.get(l, 0) + k
    lx = left + size + 16
    legend = [(r.get("y"), r.get("fill")) for r in root.iter("rect") if r.get("x") == str(lx)]
    shown = min(len(names), len(LABEL_COLOURS))
    want_entries = [f"{name[:24]} ({total.get(l, 0)})" for l, name in enumerate(names[:shown])]
    want_legend = [(str(top + 16 * l), LABEL_COLOURS[l]) for l in range(shown)]
    if len(names) > shown:
        want_entries.append(f"{len(names) - shown} more labels ({sum(total.get(l, 0) for l in range(shown, len(names)))})")
        want_legend.append((str(top + 16 * shown), OTHER_LABELS))
    want_entries.append("paler: a smaller share")
    entries = [t.text for t in root.iter("text") if t.get("x") in (str(lx + 18), str(lx))]
    if legend != want_legend or entries != want_entries:
        fail(f"label legend {legend} {entries}, want {want_entries}")


PATH_RE = re.compile(r"M(\d+) (\d+)h(\d+)v1h-(\d+)z")


def check_planes(fail, root, side, weights, names):
    inputs = weights.shape[1]
    step_colour = {colour((s + 0.5) / 32): s for s in range(32)}
    cell = min(max(140 // side, 1), 24)
    size = cell * side
    columns = min(max(inputs, 1), 8)
    box_w, box_h = max(size, 140) + 16, 16 + size + 4 + 7 + 11 + 15
    planes = [g for g in root.findall("g") if g.find("title") is not None]
    if len(planes) != inputs:
        return fail(f"{len(planes)} planes for {inputs} components")
    for j, g in enumerate(planes):
        w = weights[:, j]
        lo, hi = float(w.min()), float(w.max())
        constant = not (hi - lo > 1e-6)
        span = hi - lo if hi > lo else 1.0
        rng = f"constant, {g4(lo)}" if constant else f"{g4(lo)} to {g4(hi)}"
        if g.find("title").text != f"component {j}, {names[j]}: {rng}":
            fail(f"plane {j}: hover text {g.find('title').text!r}, weights {lo} to {hi}")
        x0, y0 = 8 + (j % columns) * box_w, 30 + (j // columns) * box_h
        texts = [(t.get("x"), t.text) for t in g.findall("text")]
        heading = f"{j} {names[j]}"
        heading = heading if len(heading) <= 21 else heading[:20] + "\u2026"
        want = [(str(x0), heading)] + ([(str(x0), rng)] if constant else
                                          [(str(x0), g4(lo)), (str(x0 + max(size, 140)), g4(hi))])
        if texts != want:
            fail(f"plane {j}: texts {texts}, want {want}")
        inner = g.find("g")
        if inner.get("transform") != f"translate({x0} {y0 + 16}) scale({cell})":
            fail(f"plane {j}: placed {inner.get('transform')}")
        got = np.full((side, side), -1)
        for p in inner.findall("path"):
            for c, r, a, b in PATH_RE.findall(p.get("d")):
                c, r, a = int(c), int(r), int(a)
                if (got[r, c:c + a] != -1).any() or a != int(b):
                    fail(f"plane {j}: cells of row {r} from column {c} drawn twice")
                got[r, c:c + a] = step_colour.get(p.get("fill"), -2)
        steps = np.array([16 if constant else min(max(int((v - lo) / span * 32), 0), 31) for v in w])
        if not np.array_equal(got.reshape(-1), steps):
            fail(f"plane {j}: colour steps {got.reshape(-1).tolist()}, want {steps.tolist()}")


def png_pixels(url):
    data = base64.b64decode(url[len("data:image/png;base64,"):])
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, chunks = 8, {}
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunks[kind] = chunks.get(kind, b"") + data[pos + 8:pos + 8 + n]
        pos += 12 + n
    width, height, depth, ctype = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    if (depth, ctype) != (8, 3):
        raise ValueError(f"depth {depth}, colour type {ctype}")
    raw = zlib.decompress(chunks[b"IDAT"])
    rows, prev = [], bytearray(width)
    for y in range(height):
        kind, line = raw[y * (width + 1)], bytearray(raw[y * (width + 1) + 1:(y + 1) * (width + 1)])
        if kind == 2:
            line = bytearray(((np.frombuffer(line, np.uint8).astype(int) + np.frombuffer(prev, np.uint8)) & 255)
                             .astype(np.uint8).tobytes())
        for x in range(width if kind in (1, 3, 4) else 0):
            a, b = line[x - 1] if x else 0, prev[x]
            cc = prev[x - 1] if x else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - cc
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - cc)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else cc)) & 255
        rows.append(line)
        prev = line
    pal = chunks[b"PLTE"]
    palette = [pal[i] << 16 | pal[i + 1] << 8 | pal[i + 2] for i in range(0, len(pal), 3)]
    return np.array(rows, dtype=int), palette


def expected_prototypes(weights, side):
    """The picture's palette indices and palette, drawn from the weights."""
    nodes, inputs = weights.shape
    lo, hi = float(weights.min()), float(weights.max())
    root = math.isqrt(inputs)
    if inputs >= 16 and root * root == inputs:
        pitch = root + 1
        palette = [0xc8d4e6, 0xe8465a] + [v << 16 | v << 8 | v for v in
                                          (math.floor(g * 255.0 / 253 + 0.5) for g in range(254))]
    else:
        pitch = min(max(1199 // side, max(2 * inputs, 8) + 3), 64)
        palette = [0xc8d4e6, 0xe8465a, 0xffffff, 0x1f4e8c, 0x6a9ad6, 0x888888]
    img = np.zeros((side * pitch + 1, side * pitch + 1), dtype=int)
    s_lo, s_hi = min(0.0, lo), max(0.0, hi)
    for n in range(nodes):
        x0, y0 = 1 + (n % side) * pitch, 1 + (n // side) * pitch
        w = weights[n]
        if pitch == root + 1:
            for k in range(inputs):
                # One weight throughout: mid grey, so that it does not read as low.
                level = math.floor((w[k] - lo) / (hi - lo) * 253 + 0.5) if hi > lo else 127
                img[y0 + k // root, x0 + k % root] = 2 + level
            continue
        box = pitch - 1
        plot = box - 2
        img[y0:y0 + box, x0:x0 + box] = 2
        bar = max(2, plot // inputs)
        px = x0 + 1 + (plot - bar * inputs) // 2

        def row(v):
            return min(max(math.floor((s_hi - v) / (s_hi - s_lo) * plot + 0.5), 0), plot)

        zero = row(0.0)
        for j in range(inputs):
            a, b = sorted((row(w[j]), zero))
            img[y0 + 1 + a:y0 + 1 + b, px + j * bar:px + (j + 1) * bar] = 3 if j % 2 == 0 else 4
        if s_lo < 0.0:
            img[y0 + 1 + min(zero, plot - 1), x0 + 1:x0 + 1 + plot] = 5
    return img, palette, pitch, (s_lo, s_hi) if pitch != root + 1 else (lo, hi)


def check_prototypes(fail, root, side, weights, hits):
    want, palette, pitch, (lo, hi) = expected_prototypes(weights, side)
    image = root.find("image")
    got, got_palette = png_pixels(image.get("href"))
    if got_palette != palette:
        fail(f"prototypes palette {[hex(c) for c in got_palette]}")
    if got.shape != want.shape or not np.array_equal(got, want):
        bad = np.argwhere(got != want) if got.shape == want.shape else got.shape
        return fail(f"prototype pixels differ at {bad[:5].tolist() if hasattr(bad, 'tolist') else bad}")
    images = pitch == math.isqrt(weights.shape[1]) + 1
    zoom = max(1, min(64 // (pitch - 1), 1200 // (side * pitch + 1))) if images else 1
    if (image.get("width"), image.get("height")) != (str(want.shape[1] * zoom), str(want.shape[0] * zoom)):
        fail(f"prototypes drawn {image.get('width')} x {image.get('height')} at zoom {zoom}")
    texts = [t.text for t in root.iter("text")]
    scale = [g4(lo), g4(hi)] if images else [f"bars on one scale, {g4(lo)} to {g4(hi)}"
                                            + ("; grey line: 0" if lo < 0.0 else "")]
    if not all(s in texts for s in scale):
        fail(f"prototypes scale {scale} not among {texts[:6]}")
    rects = titled_rects(root)
    for n, rect in enumerate(rects):
        r, c = divmod(n, side)
        tip = f"node {n}, row {r}, column {c}: {hits[n]} hits; weights {g4(weights[n].min())} to {g4(weights[n].max())}"
        at = (rect.get("x"), rect.get("y"), rect.get("width"))
        want_at = (str(52 + (1 + c * pitch) * zoom), str(84 + (1 + r * pitch) * zoom), str((pitch - 1) * zoom))
        if rect.find("title").text != tip or at != want_at:
            fail(f"prototype {n}: {rect.find('title').text!r} at {at}, want {tip!r} at {want_at}")
    if len(rects) != side * side:
        fail(f"{len(rects)} prototypes' hover texts")


def dots(path):
    return [(float(x), float(y)) for x, y in re.findall(r"M(-?[\d.]+) (-?[\d.]+)h0", path.get("d"))]


def principal_plane(patterns):
    """The patterns' first two principal axes (the entry of largest size positive) and their shares."""
    centred = patterns - patterns.mean(axis=0)
    values, vectors = np.linalg.eigh(centred.T @ centred / len(patterns))
    axes = vectors[:, ::-1][:, :2].T
    axes = np.array([a if a[np.argmax(np.abs(a))] > 0 else -a for a in axes])
    return axes, values[::-1][:2] / values.sum(), patterns.mean(axis=0)


def check_projection(fail, root, side, weights, patterns):
    axes, shares, mean = principal_plane(patterns)
    labels = [t.text for t in root.iter("text") if t.text and t.text.startswith("PC ")]
    if labels != [f"PC {a + 1}, {100 * shares[a]:.1f} % of the variance" for a in range(2)]:
        fail(f"projection axes {labels}, shares {shares}")
    check_input_space(fail, root, side, (weights - mean) @ axes.T, (patterns - mean) @ axes.T)


def check_input_space(fail, root, side, weights, patterns):
    xs = np.concatenate([patterns[:, 0], weights[:, 0]])
    ys = np.concatenate([patterns[:, 1], weights[:, 1]])
    span = max(xs.max() - xs.min(), ys.max() - ys.min())
    pad = span * 0.05
    x0, y0 = (xs.min() + xs.max() - span) / 2 - pad, (ys.min() + ys.max() - span) / 2 - pad
    widest = max(len(g4(v)) for v in ticks(y0, y0 + span + 2 * pad, 5))
    left = max(50, 22 + math.ceil(6.3 * widest))
    k = 360 / (span + 2 * pad)
    paths = root.findall("path")
    for name, path, pts in (("pattern", paths[0], patterns), ("node", paths[2], weights)):
        got = np.array(dots(path))
        want = np.array([(left + (x - x0) * k, 34 + 360 - (y - y0) * k) for x, y in pts[:, :2]])
        if got.shape != want.shape or np.abs(got - want).max() > 0.06:
            fail(f"{name} dots {got.tolist()[:4]}, want {want.round(1).tolist()[:4]}")
    # Each row of the grid, then each column, as one line through its nodes.
    if side > 1:
        order = [r * side + c for r in range(side) for c in range(side)] + \
                [r * side + c for c in range(side) for r in range(side)]
        want = [("L" if i % side else "M", left + (weights[n, 0] - x0) * k, 34 + 360 - (weights[n, 1] - y0) * k)
                for i, n in enumerate(order)]
        got = re.findall(r"([ML])(-?[\d.]+) (-?[\d.]+)", paths[1].get("d"))
        if [g[0] for g in got] != [w[0] for w in want] or max(
                max(abs(float(g[1]) - w[1]), abs(float(g[2]) - w[2])) for g, w in zip(got, want)) > 0.06:
            fail(f"grid lines {paths[1].get('d')[:80]}")
    for v in ticks(x0, x0 + span + 2 * pad, 5):
        if not any(t.text == g4(v) and abs(float(t.get("x")) - (left + (v - x0) * k)) < 0.06 for t in root.iter("text")):
            fail(f"input space: no tick {g4(v)} at x {left + (v - x0) * k:.1f}")


def check_curve(fail, root, curve, patterns, eta0):
    left, top, plot_w, plot_h = 56, 34, 520, 220
    if not curve:
        if [t.text for t in root.iter("text")][1:] != ["no iteration was trained"] or root.find("circle") is not None:
            fail("an empty curve drawn")
        return
    x_hi = max(1, int(curve[-1]["iteration"]) + 1)
    d = [float(c["mean_distance"]) for c in curve]
    d_ticks = ticks(0.0, max(d), 5)
    d_hi = max(d_ticks[-1], max(d))
    at = [int(c["iteration"]) + int(c["patterns"]) / patterns for c in curve]
    want = [("%.1f" % (left + a / x_hi * plot_w), "%.1f" % (top + plot_h - min(v / d_hi, 1.0) * plot_h))
            for a, v in zip(at, d)]
    got = [(c.get("cx"), c.get("cy")) for c in root.iter("circle") if c.get("r") == "2.5"]
    if got != want:
        fail(f"curve points {got}, want {want}")
    line = [p for p in root.iter("polyline") if p.get("stroke") == "#1f4e8c"]
    if len(line) != 1 or line[0].get("points").split() != [f"{x},{y}" for x, y in want]:
        fail(f"curve line {[p.get('points') for p in line]}")
    # An iteration cut short is drawn open and named.
    cut = int(curve[-1]["patterns"]) < patterns
    open_points = [(c.get("cx"), c.get("cy")) for c in root.iter("circle") if c.get("r") == "4"]
    names = [t.text for t in root.iter("text") if t.text and t.text.startswith("Esc after")]
    if (open_points, names) != (([want[-1]], [f"Esc after {curve[-1]['patterns']} of {patterns} patterns"])
                                if cut else ([], [])):
        fail(f"cut iteration drawn {open_points} {names}")
    labels = [(t.text, t.get("y")) for t in root.iter("text") if t.get("fill") == "#1f4e8c"
              and t.get("text-anchor") == "end"]
    if labels != [(g4(v), "%.1f" % (top + plot_h - v / d_hi * plot_h + 4)) for v in d_ticks]:
        fail(f"distance axis {labels}, ticks {d_ticks}")
    # The learning rate's axis reaches the run's starting eta0 and every
    # rate since; each iteration's eta0 and last step's rate stand at its point.
    e = [f32(eta0)] + [float(c[k]) for c in curve for k in ("eta0", "eta")]
    e_ticks = ticks(0.0, max(e), 4)
    e_hi = max(e_ticks[-1], max(e))

    def ye(v):
        return "%.1f" % (top + plot_h - min(v / e_hi, 1.0) * plot_h)

    rates = [(t.text, t.get("y")) for t in root.iter("text") if t.get("x") == str(left + plot_w + 6)]
    if rates != [(g4(v), "%.1f" % (top + plot_h - v / e_hi * plot_h + 4)) for v in e_ticks]:
        fail(f"rate axis {rates}, ticks {e_ticks}")
    lines = {"eta0" if p.get("stroke-dasharray") else "eta": p.get("points").split()
             for p in root.iter("polyline") if p.get("stroke") == "#c0582b"}
    for column in ("eta0", "eta"):
        line = lines.get(column, [])
        points = iter(line)  # each point found after the one before
        missing = [x for x, c in zip(want, curve) if f"{x[0]},{ye(float(c[column]))}" not in points]
        if missing or line[:1] != [f"56.0,{ye(f32(eta0))}"]:
            fail(f"{column} line {line}, missing the points of iterations done at {missing}")
    iterations = [t.text for t in root.iter("text") if t.get("y") == str(top + plot_h + 8 + 56 + 16)]
    if iterations != [g4(v) for v in ticks(0.0, x_hi, 8, 1.0)]:
        fail(f"iteration axis {iterations}")


def check(fx, failures):
    def fail(msg):
        failures.append(f"{fx['name']}: {msg}")

    with tempfile.TemporaryDirectory() as tmp:
        name, text = fx["csv"]
        res = run_fixture(PROGRAM, tmp, fx, [fx["csv"]] + list(fx.get("files", {}).items()), seed=5)
        if res.returncode != 0 or res.stderr:
            return fail(f"status {res.returncode}, stderr {res.stderr!r}")
        with open(os.path.join(tmp, "rep", "index.html")) as f:
            page = f.read()
        for r, record in enumerate(fx["runs"], start=1):
            fields = record.split()
            npat, nin, side = int(fields[4]), int(fields[6]), math.isqrt(int(fields[7]))
            folder = os.path.join(tmp, "rep", f"run-{r}")
            nodes = read_tsv(os.path.join(folder, "nodes.tsv"))
            names = text.splitlines()[0].split(",")[:nin]
            weights = np.array([[f32(n[name]) for name in names] for n in nodes])
            hits = [int(n["hits"]) for n in nodes]
            start = page.find(f'<section id="run-{r}">')
            pics = pictures(page[start:page.find("</section>", start)])
            check_grid(lambda m: fail(f"run {r}: hits: {m}"), pics["Hits"], side, [float(h) for h in hits], True,
                       "patterns won", [int(n["dead"]) for n in nodes])
            check_grid(lambda m: fail(f"run {r}: U-matrix: {m}"), pics["U-matrix"], side,
                       [float(n["umatrix"]) for n in nodes], False, "mean distance to neighbours", None)
            check_planes(lambda m: fail(f"run {r}: {m}"), pics["Component planes"], side, weights, names)
            if "Prototypes" in pics:
                check_prototypes(lambda m: fail(f"run {r}: {m}"), pics["Prototypes"], side, weights, hits)
            elif nin <= 16:
                fail(f"run {r}: no prototypes for {nin} inputs")
            rows = [line.split(",") for line in text.splitlines()[1:]][:npat]
            if "class" in text.splitlines()[0]:
                names = list(dict.fromkeys(row[-1] for row in rows))
                counts = {}
                for p in read_tsv(os.path.join(folder, "patterns.tsv")):
                    per = counts.setdefault(int(p["winner"]), {})
                    per[names.index(p["label"])] = per.get(names.index(p["label"]), 0) + 1
                check_label_map(lambda m: fail(f"run {r}: {m}"), pics["Labels on the map"], side, nodes, names, counts)
            elif "Labels on the map" in pics:
                fail(f"run {r}: labels drawn for a file without any")
            raw = np.array([[float(v) for v in row[:nin]] for row in rows])
            unit = raw / np.sqrt((raw * raw).sum(axis=1, keepdims=True))
            if nin == 2:
                check_input_space(lambda m: fail(f"run {r}: {m}"), pics["Map in input space"], side, weights, unit)
            elif nin > 2:
                check_projection(lambda m: fail(f"run {r}: {m}"), pics["Map in input space (principal components)"],
                                 side, weights, unit)
            curve = read_tsv(os.path.join(folder, "curve.tsv"))
            check_curve(lambda m: fail(f"run {r}: curve: {m}"), pics["Learning curve"], curve, npat, fields[8])


if __name__ == "__main__":
    sys.exit(main(FIXTURES, check, f"report pictures: {len(FIXTURES)} fixtures agree with their tables"))
