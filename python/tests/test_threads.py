"""Several Python threads call run_file at once (the interpreter lock is
released while they train and write): each writes what it writes alone, and
nothing is left behind. Under ThreadSanitizer this is the race check of the
clean-up table and of everything a run shares."""

import hashlib
import os
import threading

import morvane

THREADS = 4


def run_text(k):
    return "1\nr%d.out RAMDOM/S RAMDOM w%d.out 300 4 2 64 0.4 d%d.out\n" % (k, k, k)


def test_threads_running_run_files_at_once_write_what_each_writes_alone(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    monkeypatch.setenv("MORVANE_SEED", "5")
    for k in range(THREADS):
        (tmp_path / ("a%d.run" % k)).write_text(run_text(k))
    alone = {}
    for k in range(THREADS):
        morvane.run_file("a%d.run" % k)
        alone[k] = [(tmp_path / ("%s%d.out" % (f, k))).read_bytes() for f in "rwd"]
        for f in "rwd":
            (tmp_path / ("%s%d.out" % (f, k))).unlink()
    errors = []

    def work(k):
        try:
            for _ in range(3):
                morvane.run_file("a%d.run" % k)
        except Exception as e:  # reported below, on the test's thread
            errors.append(e)

    pool = [threading.Thread(target=work, args=(k,)) for k in range(THREADS)]
    for t in pool:
        t.start()
    for t in pool:
        t.join()
    assert errors == []
    for k in range(THREADS):
        assert [(tmp_path / ("%s%d.out" % (f, k))).read_bytes() for f in "rwd"] == alone[k], k
    assert not [n for n in os.listdir(tmp_path) if n.startswith(".")]


def test_threads_drawing_from_one_trainer_each_take_whole_draws_of_its_source():
    """Trainer.synthetic draws without the interpreter lock: calls from
    several threads take turns at the trainer's random source, so together
    they draw what one thread would, each call a whole draw of it."""
    calls, n = 24, 3000

    def digest(points):
        return hashlib.sha256(points.tobytes()).hexdigest()[:16]

    one = morvane.Trainer()
    alone = sorted(digest(one.synthetic("S", n)) for _ in range(THREADS * calls))
    shared = morvane.Trainer()
    drawn, errors = [], []

    def work():
        try:
            for _ in range(calls):
                drawn.append(digest(shared.synthetic("S", n)))
        except Exception as e:  # reported below, on the test's thread
            errors.append(e)

    pool = [threading.Thread(target=work) for _ in range(THREADS)]
    for t in pool:
        t.start()
    for t in pool:
        t.join()
    assert errors == []
    assert sorted(drawn) == alone
