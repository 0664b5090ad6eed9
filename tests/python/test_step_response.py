"""Board.step_response on the simulated board: it never starts a stopped
motor unasked, it steps between two samples and says when, a motor it
started is stopped again, and a gain change shows in the metrics."""
import pytest

import q7215


def test_a_stopped_motor_is_refused_with_nothing_sent(sim, board):
    before = sim.registers
    with pytest.raises(q7215.BadValueError, match="not running"):
        board.step_response(start=300, end=800, before=0.1, after=0.2)
    assert sim.registers == before


def test_with_run_it_steps_and_stops_the_motor_again(board):
    r = board.step_response(start=300, end=800, before=0.3, after=0.6, run=True)
    assert r.motor_started
    assert board.get("RUN").code == 0
    assert board.get("DI").code == 800
    assert len(r.samples) == len(r.times) == r.metrics.samples
    assert r.times[0] < r.step_time < r.times[-1]
    assert r.step_time == pytest.approx(0.3, abs=0.05)
    assert r.metrics.lost == 0
    assert r.metrics.sample_rate_hz > 20
    assert r.metrics.speed_after_rpm > r.metrics.speed_before_rpm


def test_a_higher_gain_overshoots_more(board):
    """A small step within the acceleration limit: the loop's gain shows."""
    board.set(SGL=31, SG=2, DI=300, RUN=1)
    low = board.step_response(start=300, end=340, before=1.5, after=3.0)
    board.set(SG=12)
    high = board.step_response(start=300, end=340, before=1.5, after=3.0)
    board.set(RUN=0)
    assert high.metrics.overshoot_pct > low.metrics.overshoot_pct
    assert high.metrics.rise_time_s < low.metrics.rise_time_s


@pytest.mark.parametrize("kwargs, error", [
    (dict(start=300, end=800, before=-1), q7215.BadValueError),
    (dict(start=300, end=800, after=float("nan")), q7215.BadValueError),
    (dict(start=300, end=99999), q7215.BadValueError),
], ids=["negative_before", "nan_after", "end_out_of_range"])
def test_bad_input_is_refused_before_the_board_is_touched(sim, board, kwargs, error):
    before = sim.registers
    with pytest.raises(error):
        board.step_response(**kwargs)
    assert sim.registers == before
