#!/usr/bin/env python3
"""Writes examples/demo.znk, the demo data file, byte for byte the same on every run.

    generate_demo.py             write examples/demo.znk (next to this script)
    generate_demo.py --out PATH  write the demo file to PATH
    generate_demo.py --check     exit 1 when examples/demo.znk differs from what this writes
    generate_demo.py --big PATH  write the largest file accepted: 960 samples of 960 points

The curves are simple physical models of dilatometer runs (micro-strain, units of 1E-6, against
degrees Celsius) with measurement noise. Only + - * / enter the values and the noise comes from
an integer generator, so every platform with IEEE doubles writes the same bytes.
"""

import argparse
import os
import sys

CRLF = "\r\n"
MAX_SAMPLES = 960
MAX_POINTS = 960


class Generator:
    """xorshift64*: a small integer generator whose sequence does not depend on Python's version."""

    def __init__(self, seed):
        self.state = (seed * 0x9E3779B97F4A7C15 + 1) & 0xFFFFFFFFFFFFFFFF or 1

    def next_u64(self):
        x = self.state
        x ^= x >> 12
        x ^= (x << 25) & 0xFFFFFFFFFFFFFFFF
        x ^= x >> 27
        self.state = x
        return (x * 0x2545F4914F6CDD1D) & 0xFFFFFFFFFFFFFFFF

    def uniform(self):
        """A number in [0, 1) with 53 bits: exact in a double."""
        return (self.next_u64() >> 11) / 9007199254740992.0

    def normal(self):
        """Four uniforms summed, centred and scaled to deviation 1: near enough to normal, and
        no libm involved."""
        total = self.uniform() + self.uniform() + self.uniform() + self.uniform()
        return (total - 2.0) * 1.7320508075688772


def smoothstep(u):
    if u <= 0.0:
        return 0.0
    if u >= 1.0:
        return 1.0
    return u * u * (3.0 - 2.0 * u)


def smoothstep_integral(u):
    """Integral of smoothstep from 0 to u: bends a straight line into another one smoothly."""
    if u <= 0.0:
        return 0.0
    if u >= 1.0:
        return u - 0.5
    return u * u * u - u * u * u * u / 2.0


def schedule(start, peak, end, n_heat, n_cool):
    """Programmed temperatures: n_heat points from start to peak, then n_cool points down to end."""
    points = []
    for i in range(n_heat):
        points.append((start + (peak - start) * i / (n_heat - 1), True))
    for i in range(1, n_cool + 1):
        points.append((peak + (end - peak) * i / n_cool, False))
    return points


# Each model returns the dilatation in micro-strain for a temperature and the direction of the
# run (heating or cooling), relative to the length at 20 degrees unless it says otherwise.


def low_carbon_steel(t, heating):
    u = t - 20.0
    ferrite = 12.5 * u + 0.0042 * u * u
    austenite = 23.0 * u - 6827.0
    if heating:
        fraction = smoothstep((t - 725.0) / 50.0)  # ferrite and pearlite to austenite, contracting
    else:
        fraction = 1.0 - smoothstep((700.0 - t) / 60.0)  # back to ferrite, expanding
    return (1.0 - fraction) * ferrite + fraction * austenite


def aluminium_alloy(t, heating):
    u = t - 20.0
    free = 22.0 * u + 0.0085 * u * u
    # Over-ageing of the T6 precipitates shrinks the sample a little, for good.
    if heating:
        return free - 120.0 * smoothstep((t - 220.0) / 100.0)
    return free - 120.0


def soda_lime_glass(t, heating):
    # The slope triples through the transformation range around 550 degrees.
    low, high, start, width = 9.0, 28.0, 530.0, 40.0
    return low * (t - 20.0) + (high - low) * width * smoothstep_integral((t - start) / width)


def copper_from_cold(t, heating):
    # The expansion coefficient falls towards low temperatures; the length is that at -160.
    def length(temp):
        u = temp - 20.0
        return 16.5 * u + 0.00425 * u * u - 0.0000083 * u * u * u

    return length(t) - length(-160.0)


def alumina(t, heating):
    u = t - 20.0
    return 7.0 * u + 0.002 * u * u


def stainless_steel(t, heating):
    u = t - 20.0
    return 16.5 * u + 0.003 * u * u


# name, third field, fourth field, rate, note, model, (start, peak, end), points heating/cooling,
# noise of temperature and dilatation, outliers.
DEMO_SAMPLES = [
    ("ACO 1020", "LAB. TRAT. TERMICOS - 14/03/1995 - CP 01", 25.0, 10, "recoz",
     low_carbon_steel, (25.0, 790.0, 60.0), (256, 244), (0.05, 1.5), 0),
    ("AL 6061", "LAB. METAIS LEVES - 15/03/1995 - CP 03", 25.0, 5, "T6",
     aluminium_alloy, (25.0, 500.0, 50.0), (159, 150), (0.05, 1.5), 0),
    ("VIDRO SC", "LAB. VIDROS - 16/03/1995 - LOTE 12", 50.0, 5, "bruto",
     soda_lime_glass, (25.0, 590.0, 590.0), (283, 0), (0.05, 0.6), 0),
    ("COBRE ETP", "LAB. CRIOGENIA - 17/03/1995 - CP 02", 25.0, 2, "LN2",
     copper_from_cold, (-160.0, 300.0, 300.0), (231, 0), (0.05, 1.0), 0),
    ("ALUMINA", "LAB. CERAMICOS - 20/03/1995 - CP 07", 25.0, 10, "ruido",
     alumina, (25.0, 750.0, 100.0), (244, 217), (0.3, 12.0), 5),
    ("INOX 304", "LAB. TRAT. TERMICOS - 21/03/1995 - CP 04", 25.0, 20, "solub",
     stainless_steel, (25.0, 800.0, 100.0), (195, 175), (0.1, 2.0), 0),
]


def number(value, decimals):
    text = f"{value:.{decimals}f}"
    if text.startswith("-") and text.strip("-0.") == "":
        text = text[1:]
    return text


def header_line(name, third, fourth, rate, note):
    return f'AMO,"{name}","{third}",{number(fourth, 2)},{rate},"{note}"' + CRLF


def sample_lines(rng, model, temps, noise_t, noise_y, outliers, wide):
    lines = []
    outlier_at = set()
    while len(outlier_at) < outliers:
        outlier_at.add(10 + int(rng.uniform() * (len(temps) - 20)))
    for i, (t, heating) in enumerate(temps):
        measured_t = t + noise_t * rng.normal()
        y = model(t, heating) + noise_y * rng.normal()
        if i in outlier_at:
            # A knock on the push rod: one reading far off the curve.
            y += (300.0 + 600.0 * rng.uniform()) * (1.0 if rng.uniform() < 0.5 else -1.0)
        if wide:
            # Fixed columns, as some acquisition programs write them: blanks before the numbers.
            lines.append(f"TXS,{number(measured_t, 2):>8},{number(y, 3):>10}" + CRLF)
        else:
            lines.append(f"TXS,{number(measured_t, 1)},{number(y, 1)}" + CRLF)
    return lines


def demo_text():
    rng = Generator(1995)
    out = ['LAB,"LABORATORIO DE DILATOMETRIA - DEPTO. DE MATERIAIS",1995' + CRLF]
    for number_, sample in enumerate(DEMO_SAMPLES, start=1):
        name, third, fourth, rate, note, model, (start, peak, end), (nh, nc), (nt, ny), outl = sample
        # A name of ten characters reaches the next list column's cursor on the list screen,
        # and the plot prints "S0 = ####.## *10-6 " and the note over its header line from
        # column 1, where the heating rate begins at column 26.
        assert len(name) <= 9 and len(note) <= 5 and nh + nc <= MAX_POINTS
        out.append(header_line(name, third, fourth, rate, note))
        out += sample_lines(rng, model, schedule(start, peak, end, nh, nc), nt, ny, outl, False)
        out.append(f"FIM,{number_}" + CRLF)
    return "".join(out)


def write_big(path):
    """The largest file accepted: the demo's shapes over and over, 960 points each."""
    rng = Generator(2026)
    with open(path, "w", encoding="ascii", newline="") as f:
        for k in range(1, MAX_SAMPLES + 1):
            name, third, fourth, rate, note, model, (start, peak, end), (nh, nc), (nt, ny), outl = (
                DEMO_SAMPLES[(k - 1) % len(DEMO_SAMPLES)])
            # Heating-only shapes keep heating; the others split their points as the demo does.
            n_heat = MAX_POINTS if nc == 0 else MAX_POINTS * nh // (nh + nc)
            temps = schedule(start, peak, end, n_heat, MAX_POINTS - n_heat)
            lines = [header_line(f"{name[:5]}{k:04d}", third, fourth, rate, note)]
            lines += sample_lines(rng, model, temps, nt, ny, outl, True)
            lines.append(f"FIM,{k}" + CRLF)
            f.write("".join(lines))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(here, "demo.znk")
    parser = argparse.ArgumentParser(description="Writes the demo data file of ZORNIKAT.")
    parser.add_argument("--out", default=default, help="where to write the demo file")
    parser.add_argument("--check", action="store_true",
                        help="compare the demo file with what would be written")
    parser.add_argument("--big", metavar="PATH", help="write the largest accepted file to PATH")
    args = parser.parse_args()

    if args.big:
        write_big(args.big)
        return 0
    data = demo_text().encode("ascii")
    if args.check:
        try:
            with open(args.out, "rb") as f:
                same = f.read() == data
        except OSError:
            same = False
        if not same:
            print(f"{args.out} differs from what {os.path.basename(__file__)} writes",
                  file=sys.stderr)
            return 1
        return 0
    with open(args.out, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
