#!/usr/bin/env python3
"""Opens the reports of examples/chain.run and of the labelled
examples/iris.run and examples/digits.run in a real browser (chromium, headless): each page loads
with no error and no console message, every picture is there with its size,
each picture is well-formed SVG, its inline images decode and the
browser finds node 0's hover text over node 0's picture. Keeps a screenshot of each whole page in
the build folder (the iris and digits pages' beside OUTPUT_PNG, *_iris.png and
*_digits.png).

Usage: browser_check.py PROGRAM SOURCE_DIR OUTPUT_PNG
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

PROGRAM, SOURCE, SHOT = (os.path.abspath(a) for a in sys.argv[1:4])
BROWSER = shutil.which("chromium") or shutil.which("chromium-browser")

# Run first thing in the page: records errors (scripts, resources that fail
# to load), then, once the page has loaded, the size of every picture.
PROBE = """<script>
window.probeErrors = [];
window.addEventListener('error', function (e) {
  probeErrors.push(e.message || ('failed to load ' + (e.target && (e.target.src || e.target.href))));
}, true);
window.addEventListener('load', function () {
  var out = {errors: probeErrors, height: document.documentElement.scrollHeight, sections: []};
  document.querySelectorAll('section').forEach(function (s) {
    var pics = [];
    s.querySelectorAll('svg').forEach(function (svg) {
      var r = svg.getBoundingClientRect();
      pics.push({title: (svg.querySelector('title') || {}).textContent || '', w: r.width, h: r.height,
                 shapes: svg.querySelectorAll('rect,circle,line,polyline,path').length});
    });
    out.sections.push({id: s.id, pictures: pics});
  });
  // Every inline image in a picture must decode.
  var decoded = [];
  document.querySelectorAll('svg image').forEach(function (im) {
    var img = new Image();
    img.src = im.getAttribute('href');
    decoded.push(img.decode().then(function () { return [img.naturalWidth, img.naturalHeight]; },
                                   function () { return null; }));
  });
  // The hover text over a node's picture is the one of the square above it:
  // the browser must find that square under the picture's middle.
  out.hovers = [];
  document.querySelectorAll('svg image').forEach(function (im) {
    var first = im.parentNode.querySelector('g[fill-opacity] rect');
    if (!first) { out.hovers.push(''); return; }
    first.scrollIntoView();
    var r = first.getBoundingClientRect();
    var hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    var title = hit && hit.querySelector ? hit.querySelector('title') : null;
    out.hovers.push(title ? title.textContent : '');
  });
  Promise.all(decoded).then(function (sizes) {
    out.images = sizes;
    var pre = document.createElement('pre');
    pre.id = 'probe';
    pre.textContent = JSON.stringify(out);
    document.body.appendChild(pre);
  });
});
</script>"""


def browser(*args):
    base = [BROWSER, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
            "--enable-logging=stderr", "--v=0", "--user-data-dir=" + tempfile.mkdtemp()]
    return subprocess.run(base + list(args), capture_output=True, text=True, timeout=120)


# Per example: its runs, and the pictures of each run's section.
PAGES = [
    ("chain.run", 2, ["U-matrix", "Hits", "Prototypes", "Map in input space (principal components)",
                      "Learning curve", "Component planes"], ""),
    ("iris.run", 1, ["Labels on the map", "U-matrix", "Hits", "Prototypes",
                     "Map in input space (principal components)", "Learning curve", "Component planes"], "_iris"),
    ("digits.run", 1, ["Labels on the map", "U-matrix", "Hits", "Prototypes",
                       "Map in input space (principal components)", "Learning curve", "Component planes"],
     "_digits"),
]


def check_page(run_file, runs, wanted, shot, failures):
    with tempfile.TemporaryDirectory() as tmp:
        ex = os.path.join(tmp, "ex")
        shutil.copytree(os.path.join(SOURCE, "examples"), ex)
        env = dict(os.environ, MORVANE_REPORT="report", MORVANE_DISPLAY="headless", MORVANE_SEED="1")
        subprocess.run([PROGRAM, run_file], cwd=ex, env=env, stdin=subprocess.DEVNULL, check=True,
                       capture_output=True, timeout=120)
        page = os.path.join(ex, "report", "index.html")
        html = open(page, encoding="utf-8").read()

        # Nothing from outside the folder: no script at all, no remote address.
        if re.search(r"<script|(src|href)=\"(https?:)?//", html):
            failures.append(f"{run_file}: the page loads a script or something from the network")
        for svg in re.findall(r"<svg.*?</svg>", html, re.S):
            try:
                ET.fromstring(svg)
            except ET.ParseError as e:
                failures.append(f"{run_file}: a picture is not well-formed SVG: {e}: {svg[:120]}")

        probe_page = os.path.join(ex, "report", "probe.html")
        with open(probe_page, "w", encoding="utf-8") as f:
            f.write(html.replace("<head>", "<head>" + PROBE, 1))
        # A browser started on a busy machine now and then gives up before the
        # page is in: it is started again, up to three times.
        for _ in range(3):
            res = browser("--window-size=1280,800", "--virtual-time-budget=5000", "--dump-dom",
                          "file://" + probe_page)
            m = re.search(r'<pre id="probe">(.*?)</pre>', res.stdout, re.S)
            if m:
                break
        if not m:
            failures.append(f"{run_file}: the page did not load in the browser: {res.stderr[-2000:]}")
            return
        probe = json.loads(m.group(1).replace("&quot;", '"').replace("&amp;", "&")
                           .replace("&lt;", "<").replace("&gt;", ">"))
        failures += [f"{run_file}: page error: " + e for e in probe["errors"]]
        failures += [f"{run_file}: console: " + line for line in res.stderr.splitlines() if "CONSOLE" in line]

        failures += [f"{run_file}: under node 0's picture: '{h}'" for h in probe["hovers"]
                     if not h.startswith("node 0, row 0, column 0:")]
        if not probe["images"] or not all(probe["images"]):
            failures.append(f"{run_file}: inline images {probe['images']}: none, or one that does not decode")
        if len(probe["sections"]) != runs:
            failures.append(f"{run_file}: {len(probe['sections'])} run sections, {runs} runs")
        for s in probe["sections"]:
            titles = [p["title"].split(",")[0] for p in s["pictures"]]
            if titles != wanted:
                failures.append(f"{run_file}: {s['id']}: pictures {titles}")
            for p in s["pictures"]:
                if not (p["w"] > 50 and p["h"] > 50 and p["shapes"] > 3):
                    failures.append(f"{run_file}: {s['id']}: picture '{p['title']}' is {p['w']} x {p['h']} "
                                    f"with {p['shapes']} shapes")
                if "run " + s["id"].split("-")[1] + " " not in p["title"]:
                    failures.append(f"{run_file}: {s['id']}: picture '{p['title']}' does not name its run")

        height = max(800, min(int(probe["height"]), 16000))
        for _ in range(3):
            res = browser(f"--window-size=1280,{height}", "--screenshot=" + shot, "file://" + page)
            if os.path.exists(shot) and os.path.getsize(shot) > 10000:
                break
        if not (os.path.exists(shot) and os.path.getsize(shot) > 10000):
            failures.append(f"{run_file}: no screenshot: " + res.stderr[-500:])


def main():
    failures = []
    if not BROWSER:
        print("FAILED: no chromium (Debian: chromium)")
        return 1
    shots = []
    for run_file, runs, wanted, suffix in PAGES:
        shot = SHOT[:-4] + suffix + ".png" if SHOT.endswith(".png") else SHOT + suffix
        check_page(run_file, runs, wanted, shot, failures)
        shots.append(shot)
    for f in failures:
        print("FAILED:", f)
    if not failures:
        print("report pages: load cleanly in chromium, every picture drawn; screenshots", ", ".join(shots))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
