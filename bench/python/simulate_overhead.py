#!/usr/bin/env python3
"""Times what Project.simulate() adds to the calculation it runs: turning the
calculated lines into the catalogue's numpy arrays (ordering them by
frequency and copying them), for a project of about 300,000 lines.

    PYTHONPATH=build-rel/python /usr/bin/python3 bench/python/simulate_overhead.py

Use a Release build. Prints the best of several runs of the C++ calculation,
of the copying into numpy arrays (simulate(sort=False)) and of the copying
with the ordering by frequency that the catalogue export shares
(simulate()), and exits 1 when the copying takes more than 10 % of the
calculation.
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
    parser.add_argument("--model", default=3, type=int, help="model number (default 3)")
    parser.add_argument("--maxj", default=45, type=float,
                        help="parameter 7, the model's block limit (default 45: some 300,000 "
                        "lines of model 3 with the settings below)")
    parser.add_argument("--runs", default=5, type=int, help="runs of each part")
    parser.add_argument("--limit", default=0.10, type=float, help="allowed fraction")
    args = parser.parse_args()

    # Every line kept, of all three dipole types, at room temperature.
    p = kestrel.Project.new(model=args.model)
    p.memory_size = 1000000
    p.parameters["Min. Intensity"] = 0
    p.parameters["Temperature"] = 300
    for name, value in (("MaxDltK", 100), ("Weight of b-type", 1), ("Weight of c-type", 1)):
        if name in p.parameters:
            p.parameters[name] = value
    p.parameters[7] = args.maxj
    count = p.simulate().count
    core = p._core

    calculation = best(args.runs, lambda: core.calculate(None))
    unsorted = best(args.runs, lambda: kestrel.Lines(core.catalogue(False, None)))
    conversion = best(args.runs, lambda: kestrel.Lines(core.catalogue(True, None)))
    share = unsorted / calculation
    print(f"model {args.model}, {p.parameters.names()[7]} {p.parameters[7]:g}: {count} lines")
    print(f"calculation (C++):          {calculation * 1e3:9.2f} ms")
    print(f"copying into numpy:         {unsorted * 1e3:9.2f} ms  ({share:.1%}; "
          "simulate(sort=False))")
    print(f"ordered by frequency too:   {conversion * 1e3:9.2f} ms  "
          f"({conversion / calculation:.1%}; simulate())")
    return 0 if share <= args.limit else 1


if __name__ == "__main__":
    sys.exit(main())
