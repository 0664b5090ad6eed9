"""Every error of the q7215 module, and Ctrl-C at the command line's safe points."""
import os
import signal
import threading

import pytest

import q7215

SG_REG, CM_REG = 21, 25


def test_errors_share_one_base_and_the_bad_input_ones_are_key_and_value_errors():
    for name in ["NoBoardError", "LinkError", "BoardBusyError", "NvmVerifyError", "UnknownFieldError",
                 "BadValueError", "ReadBackError", "DisconnectedError", "FileError"]:
        assert issubclass(getattr(q7215, name), q7215.Error)
    assert issubclass(q7215.UnknownFieldError, KeyError)
    assert issubclass(q7215.BadValueError, ValueError)
    assert issubclass(q7215.FileError, OSError)
    assert issubclass(q7215.DisconnectedError, q7215.LinkError)


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda b: b.get("SGG"), q7215.UnknownFieldError, "close names: SG"),
        (lambda b: b.set(SG=5, NOPE=1), q7215.UnknownFieldError, "unknown field 'NOPE'"),
        (lambda b: b.set(SG=99), q7215.BadValueError, "outside 0..15 for SG"),
        (lambda b: b.set(SG=-1), q7215.BadValueError, "negative"),
        (lambda b: b.set(CM="speed"), q7215.BadValueError, "names several entries"),
        (lambda b: b.set(DT="1000 n"), q7215.BadValueError, "is not an entry of DT"),
        (lambda b: b.set(), q7215.BadValueError, "names no field"),
        (lambda b: b.status(rshunt_mohm=100000), q7215.BadValueError, "rshunt_mohm"),
        (lambda b: b.read_config(pole_pairs=0), q7215.BadValueError, "pole_pairs"),
        (lambda b: b.monitor(ohms=1), TypeError, "ohms"),
    ],
)
def test_bad_names_and_values_are_refused_before_anything_is_sent(sim, board, call, error, message):
    before = sim.frames_received
    with pytest.raises(error, match=message):
        call(board)
    assert sim.frames_received == before


def test_a_config_checks_names_values_and_words():
    cfg = q7215.Config()
    with pytest.raises(KeyError):
        cfg["NOPE"]
    with pytest.raises(ValueError):
        cfg["SG"] = "fast"
    with pytest.raises(q7215.BadValueError):
        q7215.Config(words=[0] * 30)
    with pytest.raises(q7215.BadValueError):
        q7215.Config(words=[1] + [0] * 30)  # bit 0 is no data bit


def test_no_board_on_a_missing_port():
    with pytest.raises(q7215.NoBoardError, match="/nonexistent/tty") as e:
        q7215.open("/nonexistent/tty")
    assert "hint:" in str(e.value)


def test_a_silent_board_is_no_board_and_one_that_falls_silent_fails_the_link():
    with q7215.Simulator(silent=True) as sim:
        with pytest.raises(q7215.NoBoardError, match="does not answer"):
            q7215.open(sim.port)
    with q7215.Simulator(noise=False) as sim, q7215.open(sim.port) as board:
        sim.set_faults(silent=True)
        with pytest.raises(q7215.LinkError, match="the read of the fields' registers on .* failed") as e:
            board.get("SG")
        assert not isinstance(e.value, q7215.DisconnectedError)  # the port is still there
        assert (e.value.port, e.value.sequence) == (sim.port, "the read of the fields' registers")
        assert e.value.missing >= 1 and e.value.damaged == 0 and e.value.failed == 0
        with pytest.raises(q7215.LinkError, match="the full read on .* failed") as e:
            board.read_config()
        assert e.value.sequence == "the full read"
        assert e.value.missing + e.value.skipped > 1


def test_a_port_that_vanished_is_a_disconnection():
    sim = q7215.Simulator(noise=False)
    port = sim.port
    with q7215.open(port) as board:
        sim.close()
        with pytest.raises(q7215.DisconnectedError) as e:
            board.get("SG")
        assert e.value.port == port
        assert e.value.failed + e.value.missing >= 1


@pytest.mark.parametrize(
    "call",
    [lambda d: q7215.Config.load(os.path.join(d, "nothere.rst")),
     lambda d: q7215.Config().save(os.path.join(d, "no", "such", "folder", "x.rst")),
     lambda d: q7215.Config.load(d)],
    ids=["load-a-missing-file", "save-into-a-missing-folder", "load-a-folder"],
)
def test_file_errors_are_os_errors_under_error_with_one_message(tmp_path, call):
    with pytest.raises(OSError) as e:
        call(str(tmp_path))
    assert isinstance(e.value, q7215.FileError) and isinstance(e.value, q7215.Error)
    message = str(e.value)
    assert message.count(str(tmp_path)) == 1, message
    assert e.value.filename.startswith(str(tmp_path))


def test_a_second_open_in_the_same_process_says_so(sim, board):
    with pytest.raises(q7215.BoardBusyError, match=f"process {os.getpid()}: already open in this process"):
        q7215.open(sim.port)


def test_open_takes_the_port_from_q7215_port_and_refuses_an_empty_one(sim, monkeypatch):
    monkeypatch.setenv("Q7215_PORT", sim.port)
    with q7215.open() as board:
        assert board.port == sim.port
    monkeypatch.setenv("Q7215_PORT", "")
    before = sim.frames_received
    with pytest.raises(q7215.BadValueError, match="Q7215_PORT is empty"):
        q7215.open()
    assert sim.frames_received == before


def test_open_waits_up_to_its_timeout_for_a_board_that_answers(tmp_path):
    # Nothing on the path at first: with no timeout, one try fails.
    with pytest.raises(q7215.NoBoardError):
        q7215.open(str(tmp_path / "later"))
    with q7215.Simulator(noise=False) as sim:
        link = tmp_path / "later"
        started = threading.Timer(0.5, lambda: os.symlink(sim.port, link))
        started.start()
        try:
            with q7215.open(str(link), timeout=20) as board:
                assert board.id == 0x64C1
        finally:
            started.join()
    with pytest.raises(q7215.BadValueError, match="timeout"):
        q7215.open(str(link), timeout=-1)


def test_an_nvm_that_stores_a_register_wrongly_is_named():
    with q7215.Simulator(noise=False, nvm_bad_register=5) as sim, q7215.open(sim.port) as board:
        with pytest.raises(q7215.NvmVerifyError, match="Reg5") as e:
            board.nvm_write(dsr=0)
        assert e.value.registers == [5]
        # The chip runs with the programmed image all the same.
        assert board.read_config().words[5] == sim.registers[5]


def test_a_closed_board_refuses_calls(sim):
    b = q7215.open(sim.port)
    b.close()
    with pytest.raises(ValueError, match="closed"):
        b.get("SG")


# ---- Ctrl-C ----------------------------------------------------------------------------


def frames_of(job):
    """The frames the board takes for opening and for `job`, on a fresh board."""
    with q7215.Simulator(noise=False) as sim:
        with q7215.open(sim.port) as board:
            opened = sim.frames_received
            job(board)
            return opened, sim.frames_received - opened


def interrupt_at(sim, frames):
    """Ctrl-C once the board has taken `frames` frames."""
    def run():
        if sim.wait_for_frames(frames, timeout=30):
            os.kill(os.getpid(), signal.SIGINT)
    t = threading.Thread(target=run, daemon=True)
    t.start()
    return t


def test_ctrl_c_during_the_read_stops_before_anything_is_written():
    opened, _ = frames_of(lambda b: None)
    with q7215.Simulator(noise=False, wire_speed=True) as sim, q7215.open(sim.port) as board:
        before = list(sim.registers)
        t = interrupt_at(sim, opened + 1)  # command 1 taken: the read's 100 ms pause
        with pytest.raises(KeyboardInterrupt) as e:
            board.set(SG=6, CM="current")
        t.join()
        assert sim.registers == before
        assert "nothing was written" in getattr(e.value, "__notes__", [""])[0]
        assert board.get("SG").code == 5  # the board goes on serving


def test_ctrl_c_between_writes_lets_the_write_and_its_read_back_end():
    opened, _ = frames_of(lambda b: None)
    read = 3  # command 1, Reg21 and Reg25
    with q7215.Simulator(noise=False, bridge=True) as sim, q7215.open(sim.port) as board:
        t = interrupt_at(sim, opened + read + 1)  # Reg21 written, Reg25 not yet
        with pytest.raises(KeyboardInterrupt) as e:
            board.set(SG=6, CM="current")
        t.join()
        assert "Reg21 and Reg25 (2 registers) written and read back" in getattr(e.value, "__notes__", [""])[0]
        cfg = board.read_config()
        assert (cfg["SG"], cfg["CM"]) == (6, 2)


def test_ctrl_c_between_monitor_samples_ends_the_stream():
    with q7215.Simulator(noise=False) as sim, q7215.open(sim.port) as board:
        samples = board.monitor(interval=3600)
        next(samples)
        taken = sim.frames_received
        t = threading.Thread(target=lambda: os.kill(os.getpid(), signal.SIGINT), daemon=True)
        with pytest.raises(KeyboardInterrupt):
            t.start()
            next(samples)  # waits an hour unless stopped
        t.join()
        assert sim.frames_received == taken
