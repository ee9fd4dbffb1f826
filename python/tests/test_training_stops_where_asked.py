"""A progress callback that raises stops training at once: the trainer's
learning time interval is where that iteration left it, not where the whole
run would have taken it."""

import morvane
import pytest


class Enough(Exception):
    pass


def stop_at_first(iteration, eta, distance):
    raise Enough


def test_a_raising_progress_stops_training_at_that_iteration():
    stopped = morvane.Trainer(t=10, T=2)
    data = stopped.synthetic("S", 20)
    with pytest.raises(Enough):
        stopped.train(data, 9, 50, 0.5, seed=1, normalize=False, progress=stop_at_first)
    one = morvane.Trainer(t=10, T=2)
    one.train(one.synthetic("S", 20), 9, 1, 0.5, seed=1, normalize=False)
    # 50 iterations of 20 steps would have doubled T1 five times.
    assert stopped.T1 == one.T1 == 20
