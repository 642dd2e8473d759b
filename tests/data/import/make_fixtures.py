#!/usr/bin/env python3
"""Writes the small instrument files that tests/import_cli.sh imports (run from any folder).

Each file shows one layout rule or one error; the numbers follow a temperature programme with a
little control noise from a fixed seed, and a dilatation of 12E-6 per kelvin, so that every file
comes out the same each time.
"""
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
ALPHA = 12e-6


def programme(start, steps, dt, noise, seed):
    """steps: (target, rate in °C/min) ramps or ("hold", seconds). Returns [(t, T_noisy)]."""
    rng = random.Random(seed)
    t, level = 0.0, start
    points = [(t, level)]
    for target, value in steps:
        if target == "hold":
            for _ in range(int(value / dt)):
                t += dt
                points.append((t, level + rng.uniform(-noise, noise)))
            continue
        n = max(1, round(abs(target - level) / (abs(value) / 60 * dt)))
        for i in range(1, n + 1):
            t += dt
            points.append((t, level + (target - level) * i / n + rng.uniform(-noise, noise)))
        level = target
    return points


def write(name, text, encoding="utf-8", newline="\n"):
    with open(os.path.join(HERE, name), "w", encoding=encoding, newline="") as f:
        f.write(text.replace("\n", newline))


def main():
    # A CSV with a title row that says it all, UTF-8, LF: a dwell, heating at 60 °C/min, a hold
    # at the top, cooling at 30 °C/min.
    p = programme(25, [("hold", 180), (400, 60), ("hold", 240), (100, -30)], 2, 0.1, 1)
    rows = ["Time [s],Temperature [\u00b0C],dL/L0 [%]"]
    rows += [f"{t:.1f},{T:.3f},{ALPHA * (T - 25) * 100:.6f}" for t, T in p]
    write("titled.csv", "\n".join(rows) + "\n")

    # Two cycles without time: Latin-1 titles, CR line ends, semicolons, decimal commas.
    p = programme(20, [(300, 60), (100, -60), (400, 60), (30, -60)], 2, 0.05, 2)
    rows = ["Probe 7; Lauf 2", "", "Temp. [\u00b0C];dL [\u00b5m]"]
    rows += [f"{T:.3f};{ALPHA * (T - 20) * 10000:.5f}".replace(".", ",") for _, T in p]
    write("cycles.txt", "\n".join(rows) + "\n", encoding="latin-1", newline="\r")

    # A record that starts with cooling, then one cycle: headerless time, T, µm.
    p = programme(600, [(100, -60), (500, 60), (50, -60)], 2, 0.1, 3)
    write("cooling-first.csv",
          "".join(f"{t:.1f},{T:.3f},{ALPHA * (T - 20) * 10000:.5f}\n" for t, T in p))

    # Slow cooling of steel: the temperature rises by 6 °C while ferrite forms, and must not
    # start a new sample.
    p = programme(20, [(850, 300), (700, -30), (706, 12), (20, -30)], 2, 0.3, 4)
    write("recalescence.csv",
          "".join(f"{t:.1f},{T:.3f},{ALPHA * (T - 20) * 10000:.5f}\n" for t, T in p))

    # Errors: a hold only; four columns and no titles; no data at all; a broken line.
    p = programme(500, [("hold", 300)], 1, 0.2, 5)
    write("hold-only.csv", "".join(f"{t:.1f},{T:.3f},{1.5:.4f}\n" for t, T in p))
    write("four-columns.txt", "".join(f"{i} {i * 0.5:.1f} {20 + i} {i * 0.1:.2f}\n"
                                      for i in range(1, 40)))
    write("words.txt", "Dilatometer export\nno numbers here, only words\n")
    rows = [f"{20 + i * 5},{i * 0.6:.2f}" for i in range(40)]
    rows[25] = "145,1,2,3"
    write("broken-line.csv", "T [\u00b0C],dL [\u00b5m]\n" + "\n".join(rows) + "\n")

    # A data file to append to, whose last line has no line end.
    write("existing.znk",
          'AMO,"A\x87o 1020","old",10,5,"x"\r\nTXS,20,0\r\nTXS,100,960\r\nTXS,200,2160\r\nFIM,1',
          encoding="latin-1")


if __name__ == "__main__":
    main()
