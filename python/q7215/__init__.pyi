"""Type stubs of q7215: the Q7215 demonstration board from Python."""
import datetime
from typing import Any, ClassVar, Dict, Iterable, Iterator, List, Literal, Mapping, NamedTuple, Optional, Tuple, Union

__version__: str

class Error(Exception):
    """Every error of the q7215 module."""

class NoBoardError(Error):
    """No board was accepted: no USB bridge, no such port, or no answer as the board."""

class LinkError(Error):
    """A transfer with the board failed: which sequence and how."""
    port: Optional[str]
    sequence: Optional[str]
    missing: int
    damaged: int
    failed: int
    skipped: int

class DisconnectedError(LinkError):
    """The board's port vanished."""

class FileError(Error, OSError):
    """A settings file that cannot be read or written."""

class ReadBackError(LinkError):
    """A register written did not read back as written."""
    registers: List[int]

class BoardBusyError(Error):
    """Another program holds the board's port."""

class NvmVerifyError(Error):
    """The non-volatile memory does not hold what was programmed."""
    registers: List[int]

class UnknownFieldError(Error, KeyError):
    """A name no register field has; nothing was sent."""

class BadValueError(Error, ValueError):
    """A value its field cannot hold; nothing was sent."""

class Value(NamedTuple):
    name: str
    register: int
    code: int
    text: Optional[str]

class Change(NamedTuple):
    name: str
    old: int
    new: int
    old_text: Optional[str]
    new_text: Optional[str]

class Flag(NamedTuple):
    name: str
    full_name: str
    meaning: str
    set: bool
    address: int
    bit: int
    masked: bool

class Readback(NamedTuple):
    name: str
    word: int
    value: Optional[float]
    unit: str
    label: str

class Status(NamedTuple):
    flags: List[Flag]
    readbacks: List[Readback]
    status_word: int
    diagnostic_word: int
    latched: Tuple[int, int]

class Sample(NamedTuple):
    time: datetime.datetime
    words: List[int]
    values: Dict[str, Optional[float]]
    units: Dict[str, str]

def to_dataframe(samples: Iterable[Sample]) -> Any: ...

FieldValue = Union[int, str]

class StepMetrics(NamedTuple):
    speed_before_rpm: Optional[float]
    speed_after_rpm: Optional[float]
    rise_time_s: Optional[float]
    overshoot_pct: Optional[float]
    settling_time_s: Optional[float]
    current_peak_a: Optional[float]
    current_settled_a: Optional[float]
    samples: int
    sample_rate_hz: float
    lost: int

class StepResponse(NamedTuple):
    samples: List[Sample]
    times: List[float]
    step_time: float
    metrics: StepMetrics
    motor_started: bool
    def dataframe(self) -> Any: ...

class Config(Mapping[str, int]):
    """A register image: 31 words, the sense resistor (milliohm) and the pole pairs; a mapping of field names to codes."""
    words: List[int]
    rshunt_mohm: int
    pole_pairs: int
    def __init__(self, words: Optional[List[int]] = None, *, rshunt_mohm: Optional[int] = None,
                 pole_pairs: Optional[int] = None) -> None: ...
    def __getitem__(self, name: str) -> int: ...
    def __setitem__(self, name: str, value: FieldValue) -> None: ...
    def __iter__(self) -> Iterator[str]: ...
    def __len__(self) -> int: ...
    def __contains__(self, name: object) -> bool: ...
    def keys(self) -> List[str]: ...  # type: ignore[override]
    @property
    def fields(self) -> List[Value]: ...
    def save(self, path: str) -> None: ...
    @staticmethod
    def load(path: str) -> "Config": ...
    def to_c_header(self) -> str: ...
    def to_json(self) -> str: ...

class Monitor(Iterator[Sample]):
    """The samples of Board.monitor(); lost ones are counted, not yielded."""
    def __iter__(self) -> "Monitor": ...
    def __next__(self) -> Sample: ...
    @property
    def dropped(self) -> int: ...
    @property
    def missing(self) -> int: ...
    @property
    def damaged(self) -> int: ...

class Board:
    """An open board, made by open(); a context manager that closes it."""
    @property
    def id(self) -> int: ...
    @property
    def port(self) -> str: ...
    def get(self, name: str) -> Value: ...
    def set(self, fields: Optional[Mapping[str, FieldValue]] = None, /, **more: FieldValue) -> List[int]: ...
    def read_config(self, *, rshunt_mohm: Optional[int] = None, pole_pairs: Optional[int] = None) -> Config: ...
    def write_config(self, config: Config) -> None: ...
    def diff(self, config: Config) -> List[Change]: ...
    def status(self, *, rshunt_mohm: Optional[int] = None, pole_pairs: Optional[int] = None) -> Status: ...
    def monitor(self, *, count: Optional[int] = None, interval: float = 0.333, rshunt_mohm: Optional[int] = None,
                pole_pairs: Optional[int] = None, stop_on_loss: bool = False) -> Monitor: ...
    def step_response(self, field: str = "DI", *, start: FieldValue, end: FieldValue, before: float = 0.5,
                      after: float = 3.0, run: bool = False, rshunt_mohm: Optional[int] = None,
                      pole_pairs: Optional[int] = None) -> StepResponse: ...
    def nvm_write(self, *, dsr: Union[bool, Literal[0, 1]]) -> None: ...
    def close(self) -> None: ...
    def __enter__(self) -> "Board": ...
    def __exit__(self, *args: object) -> None: ...

def open(port: Optional[str] = None, *, timeout: Optional[float] = None) -> Board: ...

class Simulator:
    """The simulated board on a pseudo-terminal; keyword options are the simulator's."""
    # The keywords of the simulator's table (Simulator.options), in its order;
    # None leaves one at its default.
    def __init__(self, *, wire_speed: Optional[bool] = None, latency_timer: Optional[int] = None,
                 low_latency: Optional[bool] = None, usb_frame_us: Optional[int] = None,
                 turnaround_us: Optional[int] = None, bridge: Optional[bool] = None, noise: Optional[bool] = None,
                 noise_seed: Optional[int] = None, drop_rate: Optional[float] = None,
                 short_rate: Optional[float] = None, corrupt_rate: Optional[float] = None,
                 drop_write_rate: Optional[float] = None, silent: Optional[bool] = None,
                 silent_after: Optional[int] = None, once_at_frame: Optional[int] = None,
                 once_fault: Optional[Literal["drop", "short", "corrupt"]] = None, once_count: Optional[int] = None,
                 nvm_bad_register: Optional[int] = None, unchecked_replies: Optional[bool] = None,
                 seed: Optional[int] = None, late_rate: Optional[float] = None, late_ms: Optional[int] = None,
                 stale_rate: Optional[float] = None, id_run_rate: Optional[float] = None,
                 block_last_byte: Optional[Union[Literal["checksum", "random"], int]] = None) -> None: ...
    options: ClassVar[List[Dict[str, Any]]]
    @property
    def port(self) -> str: ...
    def set_faults(self, **faults: object) -> None: ...
    @property
    def registers(self) -> List[int]: ...
    @property
    def nvm_registers(self) -> List[int]: ...
    def set_register(self, register: int, word: int) -> None: ...
    def record_frames(self, on: bool = True) -> None: ...
    def frames(self) -> List[bytes]: ...
    @property
    def frames_received(self) -> int: ...
    def wait_for_frames(self, frames: int, timeout: float = 10.0) -> bool: ...
    def close(self) -> None: ...
    def __enter__(self) -> "Simulator": ...
    def __exit__(self, *args: object) -> None: ...

def tune(*, max_speed: int, pole_pairs: int, accel_percent: int, pwm_code: int) -> Dict[str, int]: ...
