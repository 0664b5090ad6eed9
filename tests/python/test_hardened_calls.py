"""Calls that once broke the board's promises, one row each, named by what
broke: an empty port name that searched for a board, a non-volatile write
that took a DSR nobody chose, one board shared by threads, and a capture that
died on one lost block reply or skipped a refused one without a count."""
import subprocess
import sys
import textwrap
import threading
import warnings

import pytest

import q7215

DSR_REG, DSR_BIT = 29, 0x080


# ---- bad input sends nothing -------------------------------------------------------------


def chip_with_dsr_set(sim):
    sim.set_register(DSR_REG, sim.registers[DSR_REG] | DSR_BIT)


BAD_INPUT = [
    pytest.param(lambda b: q7215.open(""), q7215.BadValueError, "not an empty one",
                 id="an_empty_port_name_searched_for_a_board"),
    pytest.param(lambda b: b.nvm_write(), TypeError, "dsr", id="nvm_write_without_dsr_programmed_dsr_0"),
    pytest.param(lambda b: b.nvm_write(dsr=2), q7215.BadValueError, "dsr is 0 or 1",
                 id="nvm_write_took_dsr_2"),
    pytest.param(lambda b: b.nvm_write(dsr=0.5), TypeError, "not float", id="nvm_write_took_dsr_one_half"),
    pytest.param(lambda b: b.nvm_write(dsr=None), TypeError, "not NoneType", id="nvm_write_took_dsr_none"),
    pytest.param(lambda b: b.nvm_write(dsr="1"), TypeError, "not str", id="nvm_write_took_dsr_as_text"),
]


@pytest.mark.parametrize("call, error, message", BAD_INPUT)
def test_bad_input_is_refused_and_sends_nothing(sim, board, call, error, message):
    chip_with_dsr_set(sim)
    before, memory = sim.frames_received, sim.nvm_registers
    with pytest.raises(error, match=message):
        call(board)
    assert sim.frames_received == before
    assert sim.nvm_registers == memory


@pytest.mark.parametrize("dsr, stored", [(True, DSR_BIT), (1, DSR_BIT), (False, 0), (0, 0)],
                         ids=["true", "one", "false", "zero"])
def test_nvm_write_programs_the_dsr_it_is_given(sim, board, dsr, stored):
    chip_with_dsr_set(sim)
    board.nvm_write(dsr=dsr)
    assert sim.nvm_registers[DSR_REG] & DSR_BIT == stored


# ---- one board, many threads ---------------------------------------------------------------

# In a child interpreter, so that a crash fails this test instead of ending
# the run.
HAMMER = textwrap.dedent("""
    import sys, threading
    import q7215

    THREADS, ROUNDS = 4, 6
    with q7215.Simulator(noise=False) as sim, q7215.open(sim.port) as board:
        failures = []
        written = []

        def work(i):
            try:
                for k in range(ROUNDS):
                    job = (i + k) % 4
                    if job == 0:
                        board.get("SG")
                    elif job == 1:
                        board.set(SG=5 + i % 3)
                        written.append(5 + i % 3)
                    elif job == 2:
                        board.status()
                    else:
                        assert len(list(board.monitor(count=2, interval=0))) == 2
            except BaseException as e:
                failures.append(repr(e))

        threads = [threading.Thread(target=work, args=(i,)) for i in range(THREADS)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=240)
        assert not any(t.is_alive() for t in threads), "a call never ended"
        assert failures == [], failures
        # The link is whole afterwards, and the chip holds a value some call set.
        assert board.get("SG").code in written
        assert q7215.Config(words=sim.registers)["SG"] in written
    print("ok")
""")


def test_calls_from_several_threads_on_one_board_take_turns():
    r = subprocess.run([sys.executable, "-c", HAMMER], capture_output=True, text=True, timeout=280)
    assert r.returncode == 0, r.stderr
    assert r.stdout == "ok\n"


def test_a_monitor_lets_other_threads_use_the_board_between_samples(sim, board):
    samples = board.monitor(interval=5, count=2)
    next(samples)
    order = []
    waiting = threading.Thread(target=lambda: (next(samples), order.append("sample")))
    waiting.start()  # waits 5 s for its sample, holding no turn
    order.append(("get", board.get("SG").code))
    waiting.join(timeout=30)
    assert order == [("get", 5), "sample"], "the board was held through the wait"


# ---- a capture survives a lost sample ---------------------------------------------------


def monitor_with_fault(sim, board, fault, at_sample=2, count=5, **options):
    """A monitor whose sample `at_sample` gets `fault` on its block reply: its
    Monitor, the samples it yielded and the warnings it gave."""
    samples = board.monitor(count=count, interval=0, **options)
    taken = [next(samples)]
    # Frames counted from the faults' setting: each sample is command 3 and
    # the block read.
    # A reply cut short or damaged is read again: the fault stays for every read.
    sim.set_faults(once_at_frame=2 * (at_sample - 1), once_fault=fault, once_count=1 if fault == "drop" else 3)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        taken += list(samples)
    return samples, taken, [str(w.message) for w in caught]


@pytest.mark.parametrize(
    "fault, at_sample, count, missing, damaged, warning",
    [
        pytest.param("drop", 2, 5, 1, 0, "1 of 5 samples lost: 1 block reply missing or cut short",
                     id="monitor_raised_at_a_missing_block_reply"),
        pytest.param("short", 2, 5, 1, 0, "1 of 5 samples lost: 1 block reply missing or cut short",
                     id="monitor_raised_at_a_block_reply_cut_short"),
        # Late, once the link has learnt from varied blocks (readbacks with
        # their noise) that the board's block replies carry a checksum.
        pytest.param("corrupt", 9, 9, 0, 1, "1 of 9 samples lost: 1 block reply damaged (it failed its check)",
                     id="monitor_skipped_a_refused_block_reply_without_a_count"),
    ],
)
def test_a_monitor_goes_on_over_a_lost_sample_and_counts_it(fault, at_sample, count, missing, damaged, warning):
    with q7215.Simulator(noise=fault == "corrupt") as sim, q7215.open(sim.port) as board:
        samples, taken, warned = monitor_with_fault(sim, board, fault, at_sample=at_sample, count=count)
        assert len(taken) == count - 1
        assert (samples.dropped, samples.missing, samples.damaged) == (1, missing, damaged)
        assert warned == [warning]
        assert board.get("SG").code == 5  # the board goes on serving


def test_a_monitor_asked_to_stop_on_loss_raises_at_the_first(sim, board):
    samples = board.monitor(count=5, interval=0, stop_on_loss=True)
    next(samples)
    sim.set_faults(once_at_frame=2, once_fault="drop")
    with pytest.raises(q7215.LinkError, match="the block read on .* failed: 1 reply missing or cut short"):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            next(samples)
    assert samples.dropped == 1


def test_a_monitor_on_a_board_that_answers_no_more_raises(sim, board):
    samples = board.monitor(interval=0)
    next(samples)
    sim.set_faults(silent=True)
    with pytest.raises(q7215.LinkError, match="answers no more"):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            next(samples)
    assert samples.dropped == 1


def test_a_monitor_whose_full_read_fails_says_so(sim, board):
    # Frame 5 of the full read: the read of Reg3.
    sim.set_faults(once_at_frame=5, once_fault="drop")
    samples = board.monitor(count=3, interval=0)
    with pytest.raises(q7215.LinkError, match="the full read on .* failed: 1 reply missing or cut short"):
        next(samples)
