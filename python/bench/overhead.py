#!/usr/bin/env python3
"""The Python module's own cost per call, against the board job it runs.

Each call of the module runs one job of the board services (C++, with the
GIL released) and around it does Python's part: checking the arguments,
watching Ctrl-C, turning the result into Python objects. This measures, on
the simulated board at wire speed:

  call   the whole call as a script sees it (time.perf_counter)
  job    the same job in C++ inside the call (Board._last_io_seconds): the
         wire time of the job, as q7215ctl would spend it
  own    call - job: Python's own cost

for get, set (one register written and read back) and one monitor sample,
as the median of several runs, and its share of the job (goal: under 2 %).

    PYTHONPATH=build/python python3 python/bench/overhead.py [--runs N] [--bridge]
"""
import argparse
import statistics
import time

import q7215


def measure(board, call, runs):
    calls, jobs = [], []
    for _ in range(runs):
        start = time.perf_counter()
        call()
        calls.append(time.perf_counter() - start)
        jobs.append(board._last_io_seconds)
    own = [c - j for c, j in zip(calls, jobs)]
    return statistics.median(calls), statistics.median(jobs), statistics.median(own), max(own)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--bridge", action="store_true", help="behind the typical USB bridge (16 ms timer)")
    args = parser.parse_args()
    options = {"noise": False, "wire_speed": True}
    if args.bridge:
        options["bridge"] = True
    with q7215.Simulator(**options) as sim, q7215.open(sim.port) as board:
        samples = board.monitor(interval=0)
        next(samples)  # the full read before the first sample
        codes = iter(range(1 << 20))
        jobs = [
            ("get SG", lambda: board.get("SG")),
            ("set SG", lambda: board.set(SG=next(codes) % 8)),
            ("monitor sample", lambda: next(samples)),
        ]
        print(f"{'job':<16}{'call ms':>10}{'job ms':>10}{'own us':>10}{'max own us':>12}{'own/job':>9}")
        for name, call in jobs:
            c, j, own, worst = measure(board, call, args.runs)
            print(f"{name:<16}{c * 1e3:10.2f}{j * 1e3:10.2f}{own * 1e6:10.1f}{worst * 1e6:12.1f}{own / j:9.3%}")


if __name__ == "__main__":
    main()
