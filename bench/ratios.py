#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Ratios of benchmark times, repetition by repetition, from Google Benchmark JSON.

Usage: bench/ratios.py RESULTS.json NUMERATOR:DENOMINATOR ...

Each pair names two benchmark families (the name before the first '/'
argument, for example 'BM_Build<Ours>' and 'BM_Build<Theirs>'); for every
argument both ran with, the time of the numerator over that of the
denominator is taken in each repetition (runs with the same repetition
index were measured side by side, in one run of the program), and the
median, minimum and maximum of those ratios are printed. Run the program
with --benchmark_repetitions=N --benchmark_out=RESULTS.json.
"""
import json
import statistics
import sys


def times(results):
    """{(family, argument): {repetition: real time}} of the iteration runs."""
    table = {}
    for run in results["benchmarks"]:
        if run.get("run_type") != "iteration":
            continue
        name = run["run_name"]
        family, _, argument = name.partition("/")
        argument = argument.replace("/real_time", "")
        table.setdefault((family, argument), {})[run.get("repetition_index", 0)] = run["real_time"]
    return table


def main(argv):
    if len(argv) < 3 or any(":" not in pair for pair in argv[2:]):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    with open(argv[1]) as f:
        table = times(json.load(f))
    for pair in argv[2:]:
        numerator, denominator = pair.split(":", 1)
        arguments = sorted({a for (f, a) in table if f == numerator},
                           key=lambda a: [int(p) if p.isdigit() else p for p in a.split("/")])
        for argument in arguments:
            top = table.get((numerator, argument), {})
            bottom = table.get((denominator, argument), {})
            ratios = [top[r] / bottom[r] for r in sorted(top) if r in bottom and bottom[r] > 0]
            if not ratios:
                continue
            print(f"{numerator}/{argument} over {denominator}/{argument}: "
                  f"median {statistics.median(ratios):.2f}, "
                  f"min {min(ratios):.2f}, max {max(ratios):.2f} ({len(ratios)} repetitions)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
