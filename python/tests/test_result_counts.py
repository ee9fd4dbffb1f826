"""What a Result says of its own training: the iterations it trained and the
threads its map trained on."""

import os

import pytest

import morvane

DATA = morvane.synthetic("S", 5, seed=1)


@pytest.mark.parametrize("t, a, iterations, eta0, done", [
    (1000, 0.2, 5, 0.3, 5),
    # t=10 steps are 2 iterations of 5 patterns; a=0 then takes the rate to 0.
    (10, 0.0, 100, 0.3, 2),
    (1000, 0.2, -3, 0.3, 0),
    (1000, 0.2, 5, -0.1, 0),
])
def test_iterations_done_counts_the_iterations_trained(t, a, iterations, eta0, done):
    r = morvane.Trainer(t=t, a=a).train(DATA, 4, iterations, eta0, seed=1, normalize=False)
    assert r.iterations_done == done


def test_a_later_call_trains_on_the_threads_it_asks_for():
    def threads_running():
        return len(os.listdir("/proc/self/task"))

    data = morvane.synthetic("S", 40, seed=1, inputs=8)
    before = threads_running()
    trainer = morvane.Trainer()
    assert 1 <= trainer.train(data, 4096, 1, 0.3, seed=1, threads=4).threads <= 4
    # Asked for one thread, the same trainer trains on one, and the threads
    # of the call before are gone.
    assert trainer.train(data, 4096, 1, 0.3, seed=1, threads=1).threads == 1
    assert threads_running() <= before


def test_the_reference_passes_use_no_thread(monkeypatch):
    monkeypatch.setenv("MORVANE_KERNEL", "reference")
    data = morvane.synthetic("S", 40, seed=1, inputs=8)
    assert morvane.Trainer().train(data, 4096, 1, 0.3, seed=1, threads=4).threads == 0
