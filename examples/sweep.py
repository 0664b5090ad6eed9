#!/usr/bin/env python3
"""Sweeps the demand input (DI) on the simulated board and prints a table of
the speed and supply current the motor settles at: the current follows the
motor's load, rising faster than the speed (docs/simulator.md).

    PYTHONPATH=build/python python3 examples/sweep.py [--port PATH]

Without --port it runs against the simulated board; with it, on a real
board (the motor turns). The sweep runs at 0.4 Hz a count (SR) with the
fastest acceleration (SGL), and gives the chip its settings back after.
"""
import argparse
import contextlib

import q7215


def settled(board, samples=4):
    """The last of `samples` readings once the speed stopped changing."""
    last = None
    for s in board.monitor(interval=0.25):
        if last is not None and s.values["speed_rpm"] == last.values["speed_rpm"]:
            samples -= 1
            if samples == 0:
                return s
        last = s


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", help="a real board's port (default: the simulated board)")
    args = parser.parse_args()
    with contextlib.ExitStack() as stack:
        port = args.port or stack.enter_context(q7215.Simulator(noise=False)).port
        board = stack.enter_context(q7215.open(port))
        before = board.read_config()
        print(f"{'DI':>5} {'demand %':>9} {'speed rpm':>10} {'current A':>10}")
        try:
            board.set(SR="0.4 Hz", SGL=15)
            for di in range(100, 1001, 150):
                board.set(DI=di, RUN=1)
                s = settled(board)
                v = s.values
                print(f"{di:5d} {v['demand_pct']:9.1f} {v['speed_rpm']:10.1f} {v['current_A']:10.3f}")
        finally:
            board.set(RUN=0)
            board.write_config(before)


if __name__ == "__main__":
    main()
