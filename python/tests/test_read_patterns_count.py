"""read_patterns(patterns=N) warns of a short file only when fewer than N
patterns were read."""

import warnings

import morvane


def test_a_file_of_exactly_the_patterns_asked_for_gives_no_notice(tmp_path):
    (tmp_path / "p.txt").write_text("3 4\n1 0\n")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        data, _, _ = morvane.read_patterns(str(tmp_path / "p.txt"), 2, patterns=2)
    assert data.shape == (2, 2)
