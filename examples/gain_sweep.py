#!/usr/bin/env python3
"""Steps the demand input (DI) once per speed-loop gain (SG) and overlays the
step responses in one plot, each labelled with its rise time and overshoot.

    PYTHONPATH=build/python python3 examples/gain_sweep.py [OUT.png] [--port PATH] [--gains 2 5 12]
"""
import argparse
import contextlib

import matplotlib

matplotlib.use("Agg")  # files only: no display needed
import matplotlib.pyplot as plt  # noqa: E402

import q7215  # noqa: E402


def sweep(board, gains, start, end):
    """One step response per gain, the motor running at `start` between them."""
    board.set(DI=start, RUN=1)
    runs = []
    for sg in gains:
        board.set(SG=sg)
        runs.append((sg, board.step_response(start=start, end=end, before=1.0, after=3.0)))
    board.set(RUN=0)
    return runs


def label(sg, m):
    rise = f"{m.rise_time_s * 1000:.0f} ms" if m.rise_time_s is not None else "---"
    over = f"{m.overshoot_pct:.0f} %" if m.overshoot_pct is not None else "---"
    return f"SG {sg}: rise {rise}, overshoot {over}"


def plot(runs, path, start, end):
    fig, ax = plt.subplots(figsize=(7, 4))
    for sg, r in runs:
        t = [x - r.step_time for x in r.times]
        ax.plot(t, [s.values["speed_rpm"] for s in r.samples], label=label(sg, r.metrics))
    ax.axvline(0, color="grey", linewidth=0.8)
    ax.set_xlabel("time since the step (s)")
    ax.set_ylabel("speed (rpm)")
    ax.set_title(f"Q7215 speed loop: DI {start} → {end} for each gain")
    ax.grid(True, alpha=0.3)
    ax.legend()
    fig.tight_layout()
    fig.savefig(path, dpi=100, metadata={"Software": None})


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out", nargs="?", default="gain-sweep.png")
    parser.add_argument("--port", help="a real board's port (default: the simulated board)")
    parser.add_argument("--gains", type=int, nargs="+", default=[2, 5, 12], help="SG codes to try")
    parser.add_argument("--start", type=int, default=300)
    parser.add_argument("--end", type=int, default=340)
    args = parser.parse_args()
    with contextlib.ExitStack() as stack:
        port = args.port or stack.enter_context(q7215.Simulator(noise=False)).port
        board = stack.enter_context(q7215.open(port))
        board.set(SGL=31)  # the fastest acceleration: the loop, not the limit, shapes the step
        runs = sweep(board, args.gains, args.start, args.end)
    plot(runs, args.out, args.start, args.end)
    for sg, r in runs:
        print(label(sg, r.metrics))
    print(f"plotted to {args.out}")


if __name__ == "__main__":
    main()
