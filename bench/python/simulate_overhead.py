#!/usr/bin/env python3
"""Times what Project.simulate() adds to the calculation it runs: turning the
calculated lines into the catalogue's numpy arrays (ordering them by
frequency and copying them), for a project of about 300,000 lines.

    PYTHONPATH=build-rel/python /usr/bin/python3 python/simulate_overhead.py

Use a Release build. Prints the best of several runs of the C++ calculation
and of the conversion, and exits 1 when the conversion takes more than 10 %
of the calculation.
"""

import argparse
import sys
import time

import kestrel


def best(runs, work):
    times = []
    for _ in range(runs):
        started = time.perf_counter()
        work()
        times.append(time.perf_counter() - started)
    return min(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--model", default=4, type=int, help="model number (default 4)")
    parser.add_argument("--maxj", default=None, type=float,  # parameter 7, the block limit
                        help="MaxJ (default: grown until about --lines lines)")
    parser.add_argument("--lines", default=300000, type=int, help="lines to aim for")
    parser.add_argument("--runs", default=5, type=int, help="runs of each part")
    parser.add_argument("--limit", default=0.10, type=float, help="allowed fraction")
    args = parser.parse_args()

    p = kestrel.Project.new(model=args.model)
    p.memory_size = 1000000
    p.parameters["Min. Intensity"] = 0
    if args.maxj is not None:
        p.parameters[7] = args.maxj
    else:
        maxj = p.parameters[7]
        while p.simulate().count < args.lines:
            maxj = max(maxj + 1, round(maxj * 1.2))
            p.parameters[7] = maxj
    count = p.simulate().count
    core = p._core

    calculation = best(args.runs, lambda: core.calculate(None))
    conversion = best(args.runs, lambda: kestrel.Lines(core.catalogue(None)))
    share = conversion / calculation
    print(f"model {args.model}, {p.parameters.names()[7]} {p.parameters[7]:g}: {count} lines")
    print(f"calculation (C++):      {calculation * 1e3:9.2f} ms")
    print(f"simulate() adds:        {conversion * 1e3:9.2f} ms  ({share:.1%} of the calculation)")
    return 0 if share <= args.limit else 1


if __name__ == "__main__":
    sys.exit(main())
