#!/usr/bin/env python3
"""Writes a long instrument record for the import benchmark: a logger's CSV of time, temperature
and change in length at 20 points a second, six cycles of heating at 5 °C/min to 900 °C, half an
hour there, cooling at 5 °C/min and half an hour at 25 °C, with a little noise: 3 million lines,
about 80 MB, the same bytes each time.

    python3 bench/make_long_record.py OUT.csv [POINTS]
"""
import random
import sys


def main():
    out = sys.argv[1]
    points = int(sys.argv[2]) if len(sys.argv) > 2 else 3_000_000
    rng = random.Random(20)
    dt = 0.05
    heat = 875 / (5 / 60)  # seconds of each ramp
    dwell = 1800
    cycle = 2 * heat + 2 * dwell
    gauss = rng.gauss
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write("Time [s],Temperature [\u00b0C],Change in length [\u00b5m]\n")
        lines = []
        for i in range(points):
            t = i * dt
            u = t % cycle
            if u < heat:
                T = 25 + 875 * u / heat
            elif u < heat + dwell:
                T = 900
            elif u < 2 * heat + dwell:
                T = 900 - 875 * (u - heat - dwell) / heat
            else:
                T = 25
            T += gauss(0, 0.05)
            lines.append(f"{t:.2f},{T:.4f},{0.12 * (T - 25) + gauss(0, 0.005):.5f}\n")
            if len(lines) == 100000:
                f.write("".join(lines))
                lines.clear()
        f.write("".join(lines))


if __name__ == "__main__":
    main()
