"""The record types and the exceptions of q7215, plain Python: the extension
makes its results and raises its errors with these."""

import datetime as _datetime
import typing as _typing

class Error(Exception):
    """Every error of the q7215 module."""

class NoBoardError(Error):
    """No board was accepted: no USB bridge found, no such port, or the
    device on the port did not answer as the board."""

class LinkError(Error):
    """A transfer with the board failed: the message says which sequence
    and how its transfers ended. `port` is the board's port, `sequence` the
    board sequence that failed ("the full read"; None for a failure that
    is not one sequence's), and `missing`, `damaged`, `failed` and
    `skipped` count its transfers whose reply was missing or cut short,
    failed the reply check, failed on the port, or were held back after a
    read got no answer."""
    port: _typing.Optional[str] = None
    sequence: _typing.Optional[str] = None
    missing = 0
    damaged = 0
    failed = 0
    skipped = 0

class DisconnectedError(LinkError):
    """The board's port vanished (the cable was pulled, the simulator
    stopped): open the board again once it is back."""

class FileError(Error, OSError):
    """A settings file that cannot be read or written; an OSError too, with
    `filename` set."""

class ReadBackError(LinkError):
    """A register written did not read back as written. `registers` lists
    their numbers."""
    registers = []

class BoardBusyError(Error):
    """Another program holds the board's port (the device lock); the
    message names it when the system tells."""

class NvmVerifyError(Error):
    """The non-volatile memory does not hold what was programmed.
    `registers` lists the numbers of the registers that differ or did not
    come back."""
    registers = []

class UnknownFieldError(Error, KeyError):
    """A name no register field has (nothing was sent); the message names
    the close ones."""
    def __str__(self):
        return str(self.args[0]) if self.args else ""

class BadValueError(Error, ValueError):
    """A value its field cannot hold, or a text that names no entry or
    several (nothing was sent)."""

class Value(_typing.NamedTuple):
    """A field's value: its name, register, code and entry text (None for a
    field without a list)."""
    name: str
    register: int
    code: int
    text: _typing.Optional[str]

class Change(_typing.NamedTuple):
    """A field that differs: its codes and entry texts before and after.
    Bits no field names are listed by register, as name "RegN", with the
    whole data words as codes and no texts."""
    name: str
    old: int
    new: int
    old_text: _typing.Optional[str]
    new_text: _typing.Optional[str]

class Flag(_typing.NamedTuple):
    """A status (address 40) or diagnostic (address 32) flag: whether it is
    set, its full name and meaning; `masked` for a maskable status flag
    whose Reg28 bit is set."""
    name: str
    full_name: str
    meaning: str
    set: bool
    address: int
    bit: int
    masked: bool

class Readback(_typing.NamedTuple):
    """A readback: its count (the word as the panel shows it in hex), its
    value in `unit` at its resolution (None when it cannot be computed)."""
    name: str
    word: int
    value: _typing.Optional[float]
    unit: str
    label: str

class Status(_typing.NamedTuple):
    """One look at the chip: every flag (status flags, current limiting,
    diagnostic flags), the seven readbacks, and the raw words."""
    flags: _typing.List[Flag]
    readbacks: _typing.List[Readback]
    status_word: int
    diagnostic_word: int
    latched: _typing.Tuple[int, int]

class Sample(_typing.NamedTuple):
    """One monitor sample: when it was taken (UTC), the eleven board words
    (addresses 32..41 and 43), the readbacks by name in their units (None
    where a value cannot be computed), and each readback's unit by the same
    name. The names are the recording's columns: speed_rpm, current_A,
    voltage_V, temperature_deg, demand_pct, duty_pct, phase_advance_deg."""
    time: _datetime.datetime
    words: _typing.List[int]
    values: _typing.Dict[str, _typing.Optional[float]]
    units: _typing.Dict[str, str]


def to_dataframe(samples: _typing.Iterable[Sample]) -> _typing.Any:
    """Samples (a list, or a Monitor whose samples it then takes) as a pandas
    DataFrame: one column per readback (the values' names), indexed by the
    samples' times; the units in the frame's `attrs["units"]`. Needs pandas."""
    import pandas
    taken = list(samples)
    frame = pandas.DataFrame([s.values for s in taken],
                             index=pandas.DatetimeIndex([s.time for s in taken], name="time"))
    frame.attrs["units"] = dict(taken[0].units) if taken else {}
    return frame

class StepMetrics(_typing.NamedTuple):
    """What a step response says of the speed loop (None where the samples
    cannot tell): the speed before and after the step in rpm, the rise time
    (10 % to 90 % of the change) and the settling time (into a band of 2 % of
    the change, for good) in seconds from the step, the overshoot in % of the
    change, the current's peak and settled value in A, the samples taken, the
    rate reached (samples per second) and the samples lost."""
    speed_before_rpm: _typing.Optional[float]
    speed_after_rpm: _typing.Optional[float]
    rise_time_s: _typing.Optional[float]
    overshoot_pct: _typing.Optional[float]
    settling_time_s: _typing.Optional[float]
    current_peak_a: _typing.Optional[float]
    current_settled_a: _typing.Optional[float]
    samples: int
    sample_rate_hz: float
    lost: int

class StepResponse(_typing.NamedTuple):
    """A step response: each sample with its time in seconds since the
    first (`times`), when the step was sent (`step_time`, on the same
    clock), its metrics, and whether the capture started the motor (and
    stopped it after)."""
    samples: _typing.List[Sample]
    times: _typing.List[float]
    step_time: float
    metrics: StepMetrics
    motor_started: bool

    def dataframe(self) -> _typing.Any:
        """The samples as a pandas DataFrame indexed by `times` (seconds,
        "t_s"), one column per readback; the units in `attrs["units"]`.
        Needs pandas."""
        import pandas
        frame = pandas.DataFrame([dict(s.values) for s in self.samples],
                                 index=pandas.Index(self.times, name="t_s"))
        frame.attrs["units"] = dict(self.samples[0].units) if self.samples else {}
        return frame
