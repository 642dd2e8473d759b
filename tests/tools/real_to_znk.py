#!/usr/bin/python3
"""Turns a measured dilatometer record into a one-sample data file.

A preparation of the real records apart from zornikat-import's (its own rule for holds, bins of
equal temperature travel), so that the methods can be checked to give the same temperatures on
both (tests/methods_cli.sh).

    real_to_znk.py IN OUT.znk --temperature COL --length COL --unit um|percent
                   [--time COL] [--l0-mm 10] [--name NAME] [--note NOTE] [--rate R]

Columns count from 0. Lines are split on commas when the file has no blanks between fields,
otherwise on blanks (then a decimal comma is read as a point); lines that do not hold numbers in
the columns named are passed over. The record is then:

- converted to units of 1E-6 of the sample length (micrometres over L0, or percent);
- freed of its isothermal holds (a room-temperature dwell, the hold at the top): a stretch of at
  least 30 points over which the temperature moves slower than 10% of the record's brisk rate
  (its 90th percentile, each rate taken over 20 s, or 20 points without a time column), so
  that the short stops of recalescence stay;
- averaged down to at most 960 points over bins of equal temperature travel, in record order
  (the finest bins that leave at most 960 occupied), which keeps heating and cooling apart and
  keeps a recalescence loop;
- written as AMO, TXS and FIM lines with CR LF line ends.
"""

import argparse
import sys

import numpy as np

MAX_POINTS = 960
HOLD_POINTS = 30
HOLD_FRACTION = 0.1
HOLD_SECONDS = 20


def read_columns(path, columns):
    rows = []
    with open(path, encoding="latin-1") as f:
        for line in f:
            text = line.strip()
            if not text:
                continue
            fields = text.split(",") if " " not in text and "\t" not in text else text.split()
            if len(fields) <= max(columns):
                continue
            try:
                rows.append([float(fields[c].replace(",", ".")) for c in columns])
            except ValueError:
                continue
    if not rows:
        sys.exit(f"real_to_znk: no numbers in columns {columns} of {path}")
    return np.array(rows)


def drop_holds(time, temperature):
    """A mask of the points outside isothermal holds."""
    # The rate over HOLD_SECONDS either side (points, without a time column), so that the jitter
    # of the thermocouple does not pass for heating or cooling.
    n = len(temperature)
    rate = np.zeros(n)
    for i in range(n):
        a = np.searchsorted(time, time[i] - HOLD_SECONDS)
        b = min(n - 1, np.searchsorted(time, time[i] + HOLD_SECONDS, side="right") - 1)
        rate[i] = abs(temperature[b] - temperature[a]) / max(time[b] - time[a], 1e-9)
    slow = rate < HOLD_FRACTION * np.percentile(rate, 90)
    # A hold broken by a few brisker points is still one hold.
    runs = []
    i = 0
    while i < n:
        if slow[i]:
            j = i
            while j < n and slow[j]:
                j += 1
            if runs and i - runs[-1][1] < HOLD_POINTS:
                runs[-1][1] = j
            else:
                runs.append([i, j])
            i = j
        else:
            i += 1
    keep = np.ones(n, dtype=bool)
    for a, b in runs:
        # The rate is taken over fewer points at the ends, so a dwell there reaches the end.
        a = 0 if a < HOLD_POINTS else a
        b = n if n - b < HOLD_POINTS else b
        if b - a >= HOLD_POINTS:
            keep[a:b] = False
    return keep


def average_down(temperature, value):
    if len(temperature) <= MAX_POINTS:
        return temperature, value
    travel = np.concatenate([[0.0], np.cumsum(np.abs(np.diff(temperature)))])
    # The finest bins that leave at most MAX_POINTS of them occupied: where the record moves fast
    # some bins stay empty, and the rest of the record need not pay for them.
    def occupied(step):
        return np.unique((travel / step).astype(int))
    low, high = travel[-1] / (4 * MAX_POINTS), travel[-1] / (MAX_POINTS - 1)
    for _ in range(60):
        middle = (low + high) / 2
        if len(occupied(middle)) > MAX_POINTS:
            low = middle
        else:
            high = middle
    bins = (travel / high).astype(int)
    t_out, y_out = [], []
    for b in occupied(high):
        members = bins == b
        t_out.append(temperature[members].mean())
        y_out.append(value[members].mean())
    return np.array(t_out), np.array(y_out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("input")
    parser.add_argument("output")
    parser.add_argument("--temperature", type=int, required=True)
    parser.add_argument("--length", type=int, required=True)
    parser.add_argument("--unit", choices=("um", "percent"), required=True)
    parser.add_argument("--time", type=int)
    parser.add_argument("--l0-mm", type=float, default=10.0)
    parser.add_argument("--name", default="REAL")
    parser.add_argument("--note", default="")
    parser.add_argument("--rate", type=float, default=0.0)
    args = parser.parse_args()

    columns = [args.temperature, args.length] + ([args.time] if args.time is not None else [])
    data = read_columns(args.input, columns)
    temperature, length = data[:, 0], data[:, 1]
    time = data[:, 2] if args.time is not None else np.arange(len(temperature), dtype=float)
    if args.unit == "um":
        value = length / (args.l0_mm * 1000.0) * 1e6
    else:
        value = length * 1e4

    keep = drop_holds(time, temperature)
    temperature, value = average_down(temperature[keep], value[keep])

    with open(args.output, "w", newline="", encoding="latin-1") as out:
        out.write(f'AMO,"{args.name}","{args.input.split("/")[-1]}",1,{args.rate:g},'
                  f'"{args.note}"\r\n')
        for t, y in zip(temperature, value):
            out.write(f"TXS,{t:.3f},{y:.2f}\r\n")
        out.write("FIM,1\r\n")
    print(f"{args.output}: {len(temperature)} points, {temperature.min():.1f} to "
          f"{temperature.max():.1f} degrees", file=sys.stderr)


if __name__ == "__main__":
    main()
