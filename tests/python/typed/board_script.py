"""A typed script as a user writes one: mypy --strict must find the
installed package's stubs and accept it."""
import q7215


def settled_speed(port: str) -> float:
    with q7215.open(port, timeout=1.0) as board:
        cfg: q7215.Config = board.read_config(rshunt_mohm=10, pole_pairs=4)
        codes: dict[str, int] = dict(cfg)
        board.set(SG=codes["SG"], CM="current")
        speed = 0.0
        for sample in board.monitor(count=3, interval=0.1):
            value = sample.values["speed_rpm"]
            if value is not None:
                speed = value
        return speed


def describe(error: q7215.Error) -> str:
    if isinstance(error, q7215.LinkError):
        return f"{error.sequence} on {error.port}: {error.missing} missing"
    if isinstance(error, q7215.FileError):
        return str(error.filename)
    return str(error)


with q7215.Simulator(noise=False, drop_rate=0.0) as sim:
    print(settled_speed(sim.port), q7215.__version__)
