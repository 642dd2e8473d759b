#!/usr/bin/python3
"""Data files with times for the tests and the benchmark of zornikat-plot.

    plot_fixtures.py series OUT_DIR --rates 1,3,10 [--one FILE] [--no-times]
    plot_fixtures.py record RAW.csv OUT.znk [--length 10] [--name NAME]

series: one run per cooling rate, each heated at 10 C/s from 20 to 950 C, held there for 30 s,
then cooled at exactly that rate to 100 C, with a transformation on cooling whose start falls
with the rate. Every data line is followed by its TEM line, so the time of each temperature on
the cooling is known: t = (950 - T) / rate after the hold. Written as OUT_DIR/rate-R.znk, one run
each, or all of them as the samples of one file with --one.

record: a measured record of time, temperature and change in um (the microalloyed steel's CC
files) as a data file with times, without the hold at the top and thinned on heating to at most
960 points, every cooling point kept as measured. Temporary: it stands in for zornikat-import
until the import keeps the times itself.
"""

import argparse
import csv
import math
import os
import sys

TOP = 950.0
BOTTOM = 100.0
START = 20.0
HEATING_RATE = 10.0
HOLD = 30.0


def fraction(u):
    u = min(max(u, 0.0), 1.0)
    return 3 * u * u - 2 * u ** 3


def series_run(rate):
    """(T, Y, t) of one run; the transformation spans 120 C and begins lower for faster cooling."""
    t_start = 760.0 - 60.0 * math.log10(rate)
    t_finish = t_start - 120.0
    points = []
    heating = 250
    for k in range(heating):
        T = START + (TOP - START) * k / (heating - 1)
        points.append((T, 16.0 * (T - START), (T - START) / HEATING_RATE))
    t_top = (TOP - START) / HEATING_RATE
    for k in range(1, 11):
        points.append((TOP, 16.0 * (TOP - START), t_top + HOLD * k / 10))
    t_cool = t_top + HOLD
    cooling = 700
    y_top = 16.0 * (TOP - START)
    for k in range(1, cooling + 1):
        T = TOP - (TOP - BOTTOM) * k / cooling
        parent = y_top - 23.0 * (TOP - T)
        # The product is 2500 units longer at the start than the parent would be, and shrinks
        # by 14 units a degree.
        product = y_top - 23.0 * (TOP - t_start) + 2500.0 - 14.0 * (t_start - T)
        f = fraction((t_start - T) / (t_start - t_finish))
        points.append((T, (1 - f) * parent + f * product, t_cool + (TOP - T) / rate))
    return points


def block(name, rate_note, points, times):
    lines = [f'AMO,"{name}","{rate_note}",10,600,""']
    for T, Y, t in points:
        lines.append(f"TXS,{T:.4f},{Y:.4f}")
        if times:
            lines.append(f"TEM,{t!r}")
    return lines


def write(path, lines):
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines + ["FIM"]) + "\r\n")


def series(args):
    rates = [float(r) for r in args.rates.split(",")]
    os.makedirs(args.out_dir, exist_ok=True)
    every = []
    for rate in rates:
        text = f"{rate:g}"
        lines = block(f"rate {text}", f"{text} C/s", series_run(rate), not args.no_times)
        if args.one:
            every += lines
        else:
            write(os.path.join(args.out_dir, f"rate-{text}.znk"), lines)
    if args.one:
        write(os.path.join(args.out_dir, args.one), every)


def record(args):
    rows = []
    with open(args.raw, newline="") as f:
        for row in csv.reader(f):
            try:
                rows.append([float(v) for v in row[:3]])
            except ValueError:
                continue
    top = max(T for _, T, _ in rows)
    hold = [k for k, (_, T, _) in enumerate(rows) if T >= top - 2]
    first, last = hold[0], hold[-1]
    # The hold's last point stays: there the cooling begins.
    heating = rows[:first]
    cooling = rows[last:]
    room = 960 - len(cooling)
    if room < 10:
        sys.exit("plot_fixtures: the cooling alone holds more than 950 points")
    step = math.ceil(len(heating) / room)
    heating = heating[::step]
    points = [(T, dl * 1000.0 / args.length, t) for t, T, dl in heating + cooling]
    name = args.name or os.path.splitext(os.path.basename(args.raw))[0]
    write(args.out, block(name, os.path.basename(args.raw), points, True))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="command", required=True)
    s = sub.add_parser("series")
    s.add_argument("out_dir")
    s.add_argument("--rates", required=True)
    s.add_argument("--one")
    s.add_argument("--no-times", action="store_true")
    r = sub.add_parser("record")
    r.add_argument("raw")
    r.add_argument("out")
    r.add_argument("--length", type=float, default=10.0)
    r.add_argument("--name")
    args = parser.parse_args()
    series(args) if args.command == "series" else record(args)


if __name__ == "__main__":
    main()
