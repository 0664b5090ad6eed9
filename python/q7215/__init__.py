"""The Q7215 demonstration board from Python.

Everything q7215ctl does, on the same board services, with a simulated
board behind the same calls:

    import q7215
    with q7215.Simulator(noise=False) as sim:
        with q7215.open(sim.port) as board:
            board.get("SG")                # Value(name='SG', register=21, code=5, text='11')
            board.set(SG=5, CM="current")  # one pass, read back: [21, 25]
            cfg = board.read_config()      # cfg["SG"], cfg.words, cfg.save(path)
            for s in board.monitor(count=10):
                print(s.time, s.values["speed_rpm"], s.units["speed_rpm"])

Errors are exceptions under q7215.Error: NoBoardError, BoardBusyError,
LinkError (DisconnectedError, ReadBackError), NvmVerifyError, FileError (an
OSError), and UnknownFieldError (a
KeyError) and BadValueError (a ValueError) before anything is sent.
Ctrl-C stops a call where q7215ctl would stop; a write that has begun runs
to its end first. Board I/O releases the GIL.
"""
import collections.abc as _abc

from ._types import (BadValueError, BoardBusyError, Change, DisconnectedError, Error, FileError, Flag, LinkError,
                     NoBoardError, NvmVerifyError, ReadBackError, Readback, Sample, Status, StepMetrics, StepResponse, UnknownFieldError, Value,
                     to_dataframe)
from ._core import Board, Config, Monitor, Simulator, open, tune
from ._version import __version__

__all__ = [
    "Error", "NoBoardError", "LinkError", "DisconnectedError", "ReadBackError", "FileError", "BoardBusyError", "NvmVerifyError", "UnknownFieldError",
    "BadValueError", "Value", "Change", "Flag", "Readback", "Status", "Sample", "StepMetrics", "StepResponse",
    "Board", "Config", "Monitor", "Simulator", "open", "tune", "to_dataframe", "__version__",
]

# The names are the package's own, wherever they are defined.
for _name in __all__[:-1]:
    globals()[_name].__module__ = __name__
del _name

# A Config is a mapping of every field's name to its code (dict(cfg)).
_abc.Mapping.register(Config)
