"""Ctrl-C stops a long training from Python with KeyboardInterrupt, as the
program stops at Ctrl-Q: nothing of the run is kept."""

import os
import subprocess
import sys
import textwrap

import pytest

# Each call below would train for hours; a SIGINT half a second in must end it.
SCRIPT = textwrap.dedent("""
    import os, signal, threading, time, morvane
    threading.Timer(0.5, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
    start = time.monotonic()
    try:
        {call}
        print("ran to the end")
    except KeyboardInterrupt:
        print("interrupted", time.monotonic() - start)
""")

CALLS = {
    "train": "morvane.Trainer().train(morvane.synthetic('S', 2000, inputs=64), 1024, 30000, 0.3, seed=1)",
    "run_file": "morvane.run_file('long.run')",
    # A map whose steps take milliseconds: 1024 of them last seconds, and
    # Ctrl-C is still seen within a few steps.
    "train on a large map": "morvane.Trainer().train(morvane.synthetic('S', 100, inputs=8192), 4096, 30000, 0.3, "
                            "seed=1, threads=1)",
}
# Seconds from the start to KeyboardInterrupt, for a Ctrl-C at 0.5 s: well
# under 1024 of the large map's steps.
SOON = {"train on a large map": 2.5}


# Under a sanitizer the large map's steps are too slow for its time: that
# case is for the plain build.
UNDER_SANITIZER = any(s in os.environ.get("LD_PRELOAD", "") for s in ("libasan", "libtsan"))


@pytest.mark.parametrize("name", [pytest.param(n, marks=pytest.mark.skipif(
    UNDER_SANITIZER and n == "train on a large map", reason="too slow under a sanitizer")) for n in CALLS])
def test_ctrl_c_ends_training_with_keyboard_interrupt(name, tmp_path):
    (tmp_path / "long.run").write_text("1\nr.results RAMDOM/S RAMDOM r.weights 2000 30000 64 1024 0.3 r.dead\n")
    # Well within the suite's time limit, so that a call Ctrl-C cannot stop
    # fails here, by name, rather than as the whole module's time-out.
    try:
        done = subprocess.run([sys.executable, "-c", SCRIPT.format(call=CALLS[name])], cwd=tmp_path,
                              capture_output=True, text=True, timeout=20, env=dict(os.environ, MORVANE_SEED="1"))
    except subprocess.TimeoutExpired:
        pytest.fail(f"{name} still training 20 s after a Ctrl-C at 0.5 s")
    words = done.stdout.split()
    assert words[:1] == ["interrupted"], done.stdout + done.stderr
    assert float(words[1]) < SOON.get(name, 60)  # not hours: the run was cut short
    assert not (tmp_path / "r.weights").exists()
    if name == "run_file":
        assert "Programa abortado" in done.stderr
