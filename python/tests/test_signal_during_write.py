"""Ctrl-C while run_file writes a run's files: the files stay as they were,
the call raises KeyboardInterrupt, and the clean-up still works for the
calls after it (a SIGTERM during a later write leaves no temporary)."""

import os
import signal
import subprocess
import sys
import textwrap

# The weights of a 127 x 127 map of 256 inputs (4 million values) are written
# first and take long enough to be caught: a thread sends the signal as soon
# as their temporary has grown.
SCRIPT = textwrap.dedent("""
    import os, signal, threading, morvane
    caught = []

    def signal_when_written(sig):
        # A temporary that has grown: a file being written, not the check
        # before training that each output can be made.
        def growing():
            for n in os.listdir("."):
                try:
                    if n.startswith(".") and os.path.getsize(n) > 1 << 20:
                        return n
                except OSError:
                    pass
            return None
        def watch():
            while (name := growing()) is None:
                pass
            caught.append(name[1:].rsplit(".", 1)[0])
            os.kill(os.getpid(), sig)
        threading.Thread(target=watch, daemon=True).start()

    signal_when_written(signal.SIGINT)
    try:
        morvane.run_file("big.run")
        print("ran to the end", flush=True)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
    except ValueError as e:
        print("ValueError", e, flush=True)
    print(caught[:1], flush=True)
    print(sorted(os.listdir(".")), flush=True)
    print([open(n).read() for n in ("r.results", "r.weights", "r.dead")], flush=True)
    signal_when_written(signal.SIGTERM)
    morvane.run_file("big.run")
    print("not ended by SIGTERM", flush=True)
""")

OLD = {"r.results": "old results\n", "r.weights": "old weights\n", "r.dead": "old dead\n"}


def test_ctrl_c_during_a_write_keeps_the_files_and_the_clean_up(tmp_path):
    (tmp_path / "big.run").write_text("1\nr.results RAMDOM/S RAMDOM r.weights 2 1 256 16129 0.3 r.dead\n")
    # On a busy machine the watching thread may be kept off the processor for
    # the whole write of the weights (the first file) and catch a later one,
    # or none: that try proves nothing, and is made again.
    for attempt in range(5):
        for name, text in OLD.items():
            (tmp_path / name).write_text(text)
        done = subprocess.run([sys.executable, "-c", SCRIPT], cwd=tmp_path, capture_output=True, text=True,
                              timeout=120, env=dict(os.environ, MORVANE_SEED="1"))
        lines = done.stdout.splitlines()
        if lines[1:2] == ["['r.weights']"] and "not ended by SIGTERM" not in lines:
            break
        for p in tmp_path.iterdir():
            if p.name.startswith("."):
                p.unlink()
    assert lines[:2] == ["interrupted", "['r.weights']"], done.stdout + done.stderr
    assert lines[2] == str(sorted(["big.run", *OLD])), "a temporary was left after Ctrl-C"
    assert lines[3] == str([OLD["r.results"], OLD["r.weights"], OLD["r.dead"]]), "the files changed"
    assert done.returncode == -signal.SIGTERM, done.stdout + done.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted(["big.run", *OLD]), "a temporary was left"
