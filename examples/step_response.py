#!/usr/bin/env python3
"""Steps the demand input (DI) on the simulated board, captures the motor's
speed and supply current, and plots them to a PNG.

    PYTHONPATH=build/python python3 examples/step_response.py [OUT.png] [--port PATH]
"""
import argparse
import contextlib

import matplotlib

matplotlib.use("Agg")  # files only: no display needed
import matplotlib.pyplot as plt  # noqa: E402

import q7215  # noqa: E402


def capture(board):
    samples = []
    for di in (300, 800, 400):  # the DI steps
        board.set(DI=di, RUN=1)
        samples += board.monitor(count=40, interval=0.05)
    board.set(RUN=0)
    return samples


def plot(samples, path):
    t0 = samples[0].time
    t = [(s.time - t0).total_seconds() for s in samples]
    fig, (speed, current) = plt.subplots(2, 1, sharex=True, figsize=(7, 4.5))
    speed.plot(t, [s.values["speed_rpm"] for s in samples], color="#0072B2")
    speed.set_ylabel("speed (rpm)")
    current.plot(t, [s.values["current_A"] for s in samples], color="#D55E00")
    current.set_ylabel("current (A)")
    current.set_xlabel("time (s)")
    speed.set_title("Q7215 step response: DI 300 → 800 → 400")
    for ax in (speed, current):
        ax.grid(True, alpha=0.3)
    fig.tight_layout()
    fig.savefig(path, dpi=100, metadata={"Software": None})


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out", nargs="?", default="step-response.png")
    parser.add_argument("--port", help="a real board's port (default: the simulated board)")
    args = parser.parse_args()
    with contextlib.ExitStack() as stack:
        port = args.port or stack.enter_context(q7215.Simulator(noise=False)).port
        board = stack.enter_context(q7215.open(port))
        samples = capture(board)
    plot(samples, args.out)
    print(f"{len(samples)} samples plotted to {args.out}")


if __name__ == "__main__":
    main()
