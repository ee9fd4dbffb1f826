#!/usr/bin/python3
"""Interrupt trials: a two-run training (a 65 MB results file, the report and
snapshots on) is stopped by SIGTERM, SIGINT, SIGHUP or SIGQUIT at random
moments, and at chosen system calls (strace injects the signal at the Nth
openat, fchmod, write, fsync, rename, link, unlink or close). Each trial's
folder is then checked: every output is its old or its new text (not torn),
each run's three files are all old or all new (no mixed set), no temporary
is left, the report's page and table list the same runs, and every picture
is whole. Not part of the tests: it takes minutes and needs strace.

  interrupt_trials.py MORVANE RANDOM_TRIALS CHOSEN_PER_CALL
  (INTR_WORKERS: trials at once, default 6; INTR_SPAN_SHARE: the random
  moments fall within this share of a whole run's time, default 1.05;
  INTR_KILL=1: SIGKILL only, which may leave temporaries: a check of the
  checker)"""
import glob, os, random, re, shutil, signal, subprocess, sys, tempfile, time

BIN = os.path.abspath(sys.argv[1])
N_RANDOM = int(sys.argv[2])
CHOSEN_STEP = int(sys.argv[3])
ROOT = tempfile.mkdtemp(prefix="morvane-interrupt-")
RUN = "2\nr1.out RAMDOM/S RAMDOM w1.out 2000 2 2 3600 0.5 d1.out\nr2.out RAMDOM/C RAMDOM w2.out 500 3 2 400 0.3 d2.out\n"
SETS = [("r1.out", "w1.out", "d1.out"), ("r2.out", "w2.out", "d2.out")]
ENV = dict(os.environ, MORVANE_SEED="7", MORVANE_REPORT="rep", MORVANE_SNAPSHOTS="snap", MORVANE_DISPLAY="headless")
KILL = os.environ.get("INTR_KILL") == "1"
SIGS = [signal.SIGKILL] if KILL else [signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT]

def fresh(d):
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d + "/rep")
    os.makedirs(d + "/snap")
    open(d + "/a.run", "w").write(RUN)
    for s in SETS:
        for f in s:
            open(d + "/" + f, "w").write("OLD " + f + "\n")
    open(d + "/rep/index.html", "w").write("OLD page\n")
    open(d + "/rep/summary.tsv", "w").write("OLD table\n")
    open(d + "/snap/00001.png", "wb").write(b"OLD picture\n")

def read(p):
    with open(p, "rb") as f:
        return f.read()

# The uninterrupted run gives the new files.
ref = ROOT + "/ref"
fresh(ref)
subprocess.run([BIN, "a.run"], cwd=ref, env=ENV, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
               stderr=subprocess.DEVNULL, check=True)
NEW = {f: read(ref + "/" + f) for s in SETS for f in s}
SNAPS = {os.path.basename(p): read(p) for p in glob.glob(ref + "/snap/0*.png")}
t0 = time.time()
subprocess.run([BIN, "a.run"], cwd=ROOT + "/ref", env=ENV, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
               stderr=subprocess.DEVNULL)
SPAN = time.time() - t0

def check(d):
    """(torn, mixed, temporaries, report_disagree, bad_pictures) of trial folder d."""
    torn = mixed = 0
    ends = []
    for s in SETS:
        states = []
        for f in s:
            b = read(d + "/" + f)
            if b == NEW[f]:
                states.append("new")
            elif b == ("OLD " + f + "\n").encode():
                states.append("old")
            else:
                states.append("torn")
                torn += 1
        if "torn" not in states and len(set(states)) > 1:
            mixed += 1
        ends.append(states[0] if len(set(states)) == 1 else "mixed")
    temps = [p for p in glob.glob(d + "/**/.*", recursive=True)] + glob.glob(d + "/**/*.part", recursive=True)
    page = read(d + "/rep/index.html")
    table = read(d + "/rep/summary.tsv")
    report_bad = 0
    if page == b"OLD page\n":
        if table != b"OLD table\n":
            report_bad = 1
    else:
        runs_page = len(re.findall(rb"<h2>run \d+ ", page))
        runs_table = len(table.splitlines()) - 1
        if not page.endswith(b"</html>\n") or runs_page != runs_table:
            report_bad = 1
    bad_pics = 0
    for p in glob.glob(d + "/snap/0*.png"):
        name = os.path.basename(p)
        b = read(p)
        if name == "00001.png" and b == b"OLD picture\n":
            continue
        # pictures after the old one are numbered from 00002
        if b not in SNAPS.values():
            bad_pics += 1
    return torn, mixed, len(temps), report_bad, bad_pics, temps, "/".join(ends)

totals = {}
ends_seen = {}
def record(kind, sig, res, detail):
    t = totals.setdefault(kind, [0, 0, 0, 0, 0, 0])
    t[0] += 1
    for i in range(5):
        t[i + 1] += res[i] > 0
    e = ends_seen.setdefault(kind, {})
    e[res[6]] = e.get(res[6], 0) + 1
    if any(res[:5]):
        print(kind, sig, detail, res, flush=True)

import concurrent.futures, threading
lock = threading.Lock()

def random_trial(i):
    d = ROOT + "/t%d" % i
    fresh(d)
    sig = SIGS[i % len(SIGS)]
    delay = random.Random(i).uniform(0, SPAN * float(os.environ.get("INTR_SPAN_SHARE", "1.05")))
    p = subprocess.Popen([BIN, "a.run"], cwd=d, env=ENV, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    time.sleep(delay)
    p.send_signal(sig)
    p.wait()
    res = check(d)
    with lock:
        record("random", sig.name, res, "%.3f s" % delay)
    shutil.rmtree(d, ignore_errors=True)

def chosen_trial(args):
    i, call, when, n = args
    sig = SIGS[i % len(SIGS)]
    d = ROOT + "/c%d" % i
    fresh(d)
    subprocess.run(["strace", "-f", "-o", "/dev/null", "-e", "trace=" + call,
                    "-e", "inject=%s:signal=%s:when=%d" % (call, sig.name, when), BIN, "a.run"],
                   cwd=d, env=ENV, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    res = check(d)
    with lock:
        record("chosen", sig.name, res, "%s #%d of %d" % (call, when, n))
    shutil.rmtree(d, ignore_errors=True)

WORKERS = int(os.environ.get("INTR_WORKERS", "6"))
with concurrent.futures.ThreadPoolExecutor(WORKERS) as ex:
    list(ex.map(random_trial, range(N_RANDOM)))

CALLS = ["openat", "fchmod", "write", "fsync", "rename", "link", "unlink", "close"]
jobs = []
for call in CALLS if CHOSEN_STEP > 0 else []:
    subprocess.run(["strace", "-f", "-c", "-e", "trace=" + call, "-o", ROOT + "/count", BIN, "a.run"],
                   cwd=ROOT + "/ref", env=ENV, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    n = 0
    for line in read(ROOT + "/count").decode().splitlines():
        f = line.split()
        if f and f[-1] == call:
            n = int(f[3])
    for when in range(1, n + 1, max(1, n // CHOSEN_STEP)):
        jobs.append((len(jobs), call, when, n))
with concurrent.futures.ThreadPoolExecutor(WORKERS) as ex:
    list(ex.map(chosen_trial, jobs))

shutil.rmtree(ROOT, ignore_errors=True)
for kind, t in totals.items():
    print("%s: %d trials: %d with a torn file, %d with a mixed set, %d with temporaries left, "
          "%d with page and table disagreeing, %d with a bad picture" % (kind, *t))
    print("  sets as left (run 1/run 2):", ", ".join("%s %d" % kv for kv in sorted(ends_seen[kind].items())))
