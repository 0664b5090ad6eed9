"""What each call sends the board once it is open: a call that needs a few
registers reads only those (command 1, its pause, those reads); only the
calls that need the whole image read it all."""
import pytest

import q7215

FULL_READ = 1 + 42  # command 1, Reg0..Reg30, 32..41 and 43

CALLS = [
    ("get", lambda b: b.get("SG"), 2),  # command 1, Reg21
    ("get_demand", lambda b: b.get("DI"), 2),  # command 1, the demand readback
    ("set_one_register", lambda b: b.set(SG=6), 4),  # command 1, Reg21, its write, its read-back
    ("set_two_registers", lambda b: b.set(SG=6, CM="current"), 7),
    ("set_the_chips_value", lambda b: b.set(SG=5), 2),  # nothing to write
    ("status", lambda b: b.status(), 1 + 4 + 8 + 1 + 3),  # command 1, SR/MIT/PAM/Reg28, 32..39, the poll
    ("read_config", lambda b: b.read_config(), FULL_READ),
    ("diff", lambda b: b.diff(q7215.Config()), FULL_READ),
]


@pytest.mark.parametrize("name, call, frames", CALLS, ids=[c[0] for c in CALLS])
def test_a_call_sends_only_the_frames_it_needs(sim, board, name, call, frames):
    sim.set_register(21, 0x0AA)  # SG 5
    before = sim.frames_received
    call(board)
    assert sim.frames_received - before == frames
