"""Every call of the q7215 module against the simulated board."""
import collections.abc
import datetime
import json
import os
import threading

import pytest

import q7215

# The readbacks' names: the recording's columns, the command line's keys.
READBACK_NAMES = ["speed_rpm", "current_A", "voltage_V", "temperature_deg", "demand_pct", "duty_pct",
                  "phase_advance_deg"]

SG_REG, CM_REG, RUN_REG = 21, 25, 27


def test_open_reads_the_identification_and_the_port(sim, board):
    assert board.id == 0x64C1
    assert board.port == sim.port


def test_get_returns_the_field_as_the_chip_holds_it(sim, board):
    assert board.get("SG") == q7215.Value(name="SG", register=21, code=5, text="11")
    chip = q7215.Config(words=sim.registers)
    chip["SG"] = 6
    sim.set_register(SG_REG, chip.words[SG_REG])
    assert board.get("sg").code == 6  # any letter case
    assert board.get("RUN").text is None  # a field without a list


@pytest.mark.parametrize(
    "fields, expected",
    [
        ({"SG": 6}, {"SG": 6}),
        ({"SG": 6, "CM": "current"}, {"SG": 6, "CM": 2}),
        ({"CM": "Current", "SG": "0x7"}, {"CM": 2, "SG": 7}),
        ({"DT": "1000ns"}, {"DT": 20}),  # blanks inside an entry text ignored
        ({"SG": 5}, {"SG": 5}),  # the chip's own value: nothing to write
    ],
)
def test_set_writes_each_changed_register_once_and_returns_them(sim, board, fields, expected):
    before = list(sim.registers)
    written = board.set(**fields)
    for name, code in expected.items():
        assert board.get(name).code == code
    changed = [n for n in range(31) if sim.registers[n] != before[n]]
    assert written == changed


def test_set_takes_a_dict_such_as_tunes(sim, board):
    plan = q7215.tune(max_speed=3000, pole_pairs=4, accel_percent=10, pwm_code=0)
    board.set(plan)
    cfg = board.read_config()
    assert all(cfg[name] == code for name, code in plan.items())


def test_read_config_holds_the_chip_words_and_the_motor_facts(sim, board):
    cfg = board.read_config(pole_pairs=7, rshunt_mohm=5)
    assert cfg.words[:30] == sim.registers[:30]
    assert (cfg.pole_pairs, cfg.rshunt_mohm) == (7, 5)
    assert cfg["SG"] == 5
    assert [v.name for v in cfg.fields][:3] == [f.name for f in q7215.Config().fields][:3]


def test_a_config_is_saved_and_loaded_as_the_settings_file(tmp_path, board):
    cfg = board.read_config(pole_pairs=6)
    cfg["SG"] = "13"
    path = str(tmp_path / "motor.rst")
    cfg.save(path)
    with open(path, "rb") as f:
        assert f.readline() == b"The part number is: Q7215 \r\n"
    assert q7215.Config.load(path) == cfg
    with pytest.raises(q7215.BadValueError):
        (tmp_path / "empty.rst").write_text("nothing\n")
        q7215.Config.load(str(tmp_path / "empty.rst"))


def test_write_config_loads_every_register_but_keeps_the_run_bit(sim, board):
    board.set(RUN=1)
    cfg = q7215.Config()
    cfg["SG"] = 7
    assert cfg["RUN"] == 0
    board.write_config(cfg)
    after = board.read_config()
    assert after["SG"] == 7 and after["RUN"] == 1


def test_diff_lists_what_write_config_would_change(board):
    cfg = board.read_config()
    assert board.diff(cfg) == []
    cfg["SG"] = 6
    cfg["CM"] = "current"
    cfg["RUN"] = 1  # the load keeps the chip's run bit: no change
    assert board.diff(cfg) == [
        q7215.Change("SG", 5, 6, "11", "13"),
        q7215.Change("CM", 0, 2, "Speed", "Current"),
    ]


def test_status_names_every_flag_and_readback(board):
    st = board.status(pole_pairs=4, rshunt_mohm=10)
    names = [f.name for f in st.flags]
    assert names[:2] == ["FF", "POR"] and "currentLimiting" in names
    por = st.flags[1]
    assert por.set and por.full_name == "Power-on reset" and por.address == 40 and por.bit == 14
    assert [r.name for r in st.readbacks] == READBACK_NAMES
    voltage = st.readbacks[2]
    assert voltage.unit == "V" and voltage.value == pytest.approx(12.0, abs=0.2)
    # A value at its resolution: its text is short.
    assert all(r.value is None or len(repr(r.value)) < 12 for r in st.readbacks)
    assert board.status(rshunt_mohm=0).readbacks[1].value is None  # no sense resistor: no current


def test_monitor_yields_one_sample_a_tick(board):
    samples = list(board.monitor(count=3, interval=0, pole_pairs=4, rshunt_mohm=10))
    assert len(samples) == 3
    s = samples[0]
    assert isinstance(s, q7215.Sample)
    assert s.time.tzinfo == datetime.timezone.utc
    assert len(s.words) == 11
    assert list(s.values) == READBACK_NAMES
    assert s.units == dict(zip(READBACK_NAMES, ["rpm", "A", "V", "deg", "%", "%", "deg"]))
    assert samples[0].time <= samples[1].time <= samples[2].time


def test_nvm_write_programs_the_memory(sim, board):
    board.set(SG=6)
    board.nvm_write(dsr=False)
    assert q7215.Config(words=sim.nvm_registers)["SG"] == 6
    assert board.get("SG").code == 6


def test_tune_gives_the_command_lines_fields():
    plan = q7215.tune(max_speed=3000, pole_pairs=4, accel_percent=10, pwm_code=0)
    assert list(plan)[:4] == ["PW", "SGL", "SG", "SR"]
    assert plan["DI"] == 500 and plan["VIL"] == 15
    with pytest.raises(q7215.BadValueError):
        q7215.tune(max_speed=0, pole_pairs=4, accel_percent=10, pwm_code=0)


def test_the_simulator_takes_its_options_as_keywords():
    with q7215.Simulator(bridge=True, low_latency=True, noise=False) as s:
        with q7215.open(s.port) as b:
            assert b.id == 0x64C1
    with pytest.raises(TypeError, match="latency_timer"):
        q7215.Simulator(no_such_option=1)
    with pytest.raises(q7215.BadValueError):
        q7215.Simulator(latency_timer=0)


def test_board_io_lets_other_threads_run(sim):
    """The GIL is released during board I/O: a thread counts meanwhile."""
    count = 0
    stop = threading.Event()

    def counter():
        nonlocal count
        while not stop.is_set():
            count += 1

    with q7215.open(sim.port) as b:
        t = threading.Thread(target=counter)
        t.start()
        try:
            before = count
            b.status()  # the full read pauses 100 ms on the board
            during = count - before
        finally:
            stop.set()
            t.join()
    assert during > 0


def test_every_name_has_a_docstring():
    for name in ["open", "tune", "Simulator", "Board", "Config", "Error", "Value", "Sample"]:
        assert getattr(q7215, name).__doc__, name
    for name in ["get", "set", "read_config", "write_config", "diff", "status", "monitor", "nvm_write"]:
        assert getattr(q7215.Board, name).__doc__, name
    stub = os.path.join(os.path.dirname(q7215.__file__), "__init__.pyi")
    assert os.path.exists(stub)


def test_a_config_is_a_mapping_of_field_names_to_codes():
    cfg = q7215.Config()
    cfg["SG"] = 7
    as_dict = dict(cfg)
    assert list(as_dict) == [v.name for v in cfg.fields]
    assert as_dict["SG"] == 7 and as_dict == {v.name: v.code for v in cfg.fields}
    assert isinstance(cfg, collections.abc.Mapping)
    assert "SG" in cfg and "NOPE" not in cfg and 21 not in cfg
    assert len(cfg) == len(as_dict)


def test_the_old_motor_fact_names_still_work_but_warn():
    with pytest.warns(DeprecationWarning, match="rshunt_mohm"):
        cfg = q7215.Config(rshunt=0.005)
    assert cfg.rshunt_mohm == 5
    with pytest.warns(DeprecationWarning, match="pole_pairs"):
        assert cfg.npp == cfg.pole_pairs == 4
    with pytest.raises(TypeError, match="'ohms'"):
        q7215.Config(ohms=5)
    assert repr(q7215.Config()).endswith("rshunt_mohm=10, pole_pairs=4)")


def test_a_board_says_its_port_and_whether_it_is_open(sim):
    board = q7215.open(sim.port)
    assert repr(board) == f"q7215.Board(port={sim.port!r}, open)"
    board.close()
    assert repr(board) == "q7215.Board(closed)"


def test_samples_and_a_step_response_become_data_frames(board):
    pandas = pytest.importorskip("pandas")
    frame = q7215.to_dataframe(board.monitor(count=3, interval=0))
    assert list(frame.columns) == READBACK_NAMES and len(frame) == 3
    assert isinstance(frame.index, pandas.DatetimeIndex) and frame.index.is_monotonic_increasing
    assert frame.attrs["units"]["speed_rpm"] == "rpm"
    assert frame["voltage_V"].iloc[0] == pytest.approx(12.0, abs=0.2)
    board.set(RUN=1, DI=300)
    step = board.step_response(start=300, end=400, before=0.2, after=0.3)
    steps = step.dataframe()
    assert list(steps.index) == step.times and steps.index.name == "t_s"
    assert list(steps.columns) == READBACK_NAMES
