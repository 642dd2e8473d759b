#!/usr/bin/env python3
"""Golden values for tests/analysis_test.cpp, computed without the code under test.

Every number is an exact rational (fractions.Fraction). Each arithmetic operation is rounded to a
significand of P bits (round to nearest, ties to even), and each stored result is then rounded to
24 bits, the single-precision significand. P = 64 is the extended precision the analysis uses;
P = 53 (double) and P = 24 (float) are what a careless port would use, and are printed only to
show that the golden values tell them apart.

A second, tiny sample has six slopes that span 60 binary orders of magnitude; its one first
derivative is where 64-bit intermediates and 53-bit ones part (for the smooth curve they never do:
its sums and products fit in 53 bits, and a single division rounded through 53 bits to 24 is
always right, so only float arithmetic and a changed order of evaluation change its values).

Usage: analysis_golden.py [seed]   (prints the C++ tables to paste into the test on standard
output, and how the other arithmetics compare on standard error)
Only the Python standard library is used.
"""

import sys
from fractions import Fraction

POINTS = 32
PEAK = 20


def round_bits(x, bits):
    """x rounded to a significand of `bits` bits, ties to even; no exponent limits."""
    if x == 0:
        return Fraction(0)
    sign = -1 if x < 0 else 1
    a = abs(x)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if Fraction(2) ** e > a:
        e -= 1
    # now 2^e <= a < 2^(e+1)
    scale = Fraction(2) ** (bits - 1 - e)
    q = a * scale
    whole = q.numerator // q.denominator
    rest = q - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2 == 1):
        whole += 1
    return sign * Fraction(whole) / scale


def single(x):
    v = round_bits(x, 24)
    assert v == 0 or Fraction(2) ** -126 <= abs(v) < Fraction(2) ** 128, "not a normal single"
    return v


def single_bits(v):
    if v == 0:
        return 0
    sign = 1 if v < 0 else 0
    a = abs(v)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if Fraction(2) ** e > a:
        e -= 1
    mantissa = a / Fraction(2) ** e * 2**23 - 2**23
    assert mantissa.denominator == 1
    return (sign << 31) | ((e + 127) << 23) | int(mantissa)


class Machine:
    """Arithmetic with P-bit intermediates; `keep` is the store into a single."""

    def __init__(self, p):
        self.p = p

    def r(self, x):
        return round_bits(x, self.p)

    def add(self, a, b):
        return self.r(a + b)

    def sub(self, a, b):
        return self.r(a - b)

    def mul(self, a, b):
        return self.r(a * b)

    def div(self, a, b):
        assert b != 0
        return self.r(a / b)

    def keep(self, x):
        return single(x)


ONE_TENTH = single(Fraction(1, 10))


def make_curve(seed):
    """A heating and cooling run as a data file would hold it: temperatures in hundredths and
    values in ten-thousandths, with a little noise; point 3 repeats the temperature of point 2."""
    state = seed

    def noise(spread):
        nonlocal state
        state = (state * 1103515245 + 12345) % 2**31
        return (state >> 16) % (2 * spread + 1) - spread

    temps, values = [], []
    t = 2460
    for j in range(1, POINTS + 1):
        if j == 1:
            pass
        elif j == 3:
            t = temps[-1]
        elif j <= PEAK:
            t += 3650 + noise(5)
        else:
            t -= 4130 + noise(5)
        temps.append(t)
        if j <= PEAK:
            y = 1187 * j + 23 * j * j + noise(10)
        else:
            k = j - PEAK
            y = 1187 * PEAK + 23 * PEAK * PEAK - 1420 * k - 3 * k * k + noise(10)
        values.append(y)

    def text(units, places):
        sign = "-" if units < 0 else ""
        whole, frac = divmod(abs(units), 10**places)
        return f"{sign}{whole}.{frac:0{places}d}"

    return [text(t, 2) for t in temps], [text(y, 4) for y in values]


def prepare(m, temps, values, corrected, order="as written"):
    """temps and values: the loaded points as exact rationals (already singles)."""
    n = len(temps)
    T = [Fraction(0)] + list(temps)
    Y = [Fraction(0)] + list(values)
    td = [Fraction(0)] * (n + 1)
    for j in range(1, n + 1):
        td[j] = T[j]
        if td[j] == td[j - 1]:
            td[j] = m.keep(m.add(td[j], ONE_TENTH))
    top = max(td[1:])
    imax = td.index(top, 1)

    def yw(j):
        return Y[j] if 1 <= j <= n else Fraction(0)

    window = range(imax - 5, imax + 6)
    g = Fraction(0)
    if order == "as written":
        for j in window:
            g = m.keep(m.add(m.div(yw(j), 11), g))
    else:  # the tempting rewrite: sum first, divide once
        for j in window:
            g = m.keep(m.add(yw(j), g))
        g = m.keep(m.div(g, 11))
    e = -g
    s = Fraction(0)
    for j in window:
        s = m.keep(m.add(m.div(m.sub(yw(j), yw(j - 1)), 11), s))

    M, N = Fraction(imax), Fraction(n)
    a1 = m.keep(m.div(m.sub(s, m.div(g, M)), M))
    b1 = m.keep(m.sub(m.div(m.mul(2, g), M), s))
    numerator = m.add(m.sub(m.sub(g, m.mul(s, M)), e), m.mul(s, N))
    denominator = m.add(m.sub(m.mul(-M, M), m.mul(N, N)), m.mul(m.mul(2, N), M))
    a2 = m.keep(m.div(numerator, denominator))
    b2 = m.keep(m.sub(s, m.mul(m.mul(2, a2), M)))
    c2 = m.keep(m.add(m.sub(g, m.mul(s, M)), m.mul(m.mul(a2, M), M)))

    yc = [Fraction(0)] * (n + 1)
    for j in range(1, n + 1):
        J = Fraction(j)
        yc[j] = Y[j]
        if corrected and j <= imax:
            yc[j] = m.keep(m.sub(yc[j], m.add(m.mul(m.mul(a1, J), J), m.mul(b1, J))))
        if corrected and j > imax:
            q = m.add(m.add(m.mul(m.mul(a2, J), J), m.mul(b2, J)), c2)
            yc[j] = m.keep(m.sub(yc[j], q))
    scalars = {"PeakMean": g, "PeakSlope": s, "EndValue": e, "A1": a1, "B1": b1, "A2": a2,
               "B2": b2, "C2": c2}
    return td, yc, imax, scalars


def estimate(m, x, f, i):
    slopes = []
    for a in range(i - 3, i + 3):
        slopes.append(m.keep(m.div(m.sub(f[a + 1], f[a]), m.sub(x[a + 1], x[a]))))
    middle = sorted(slopes)[1:5]
    total = middle[0]
    for v in middle[1:]:
        total = m.add(total, v)
    return m.keep(m.div(total, 4))


def derivatives(m, td, yc):
    n = len(td) - 1
    d1 = [Fraction(0)] * (n + 1)
    d2 = [Fraction(0)] * (n + 1)
    for i in range(4, n - 2):
        d1[i] = estimate(m, td, yc, i)
    for i in range(7, n - 5):
        d2[i] = estimate(m, td, d1, i)
    return d1, d2


def run(p, temps, values, corrected=True, order="as written"):
    m = Machine(p)
    td, yc, imax, scalars = prepare(m, temps, values, corrected, order)
    d1, d2 = derivatives(m, td, yc)
    n = len(temps)
    d2range = d2[7:n - 5]
    out = dict(scalars)
    out["D2Min"] = min(d2range) if d2range else Fraction(0)
    out["D2Max"] = max(d2range) if d2range else Fraction(0)
    for j in range(1, n + 1):
        out[f"TD[{j}]"] = td[j]
        out[f"YC[{j}]"] = yc[j]
    for i in range(4, n - 2):
        out[f"D1[{i}]"] = d1[i]
    for i in range(7, n - 5):
        out[f"D2[{i}]"] = d2[i]
    return imax, out


def differing(golden, other):
    return [k for k in golden if golden[k] != other[k]]


def wide_curve():
    """Seven points whose six slopes span 60 binary orders of magnitude. Sorted they are -2^-60,
    2^-60, 2^-23, 1, 1, 100; the middle four sum to 2 + 2^-23 + 2^-60, which 64 bits hold exactly
    and 53 bits do not, so D1(4) is the single above 0.5 + 2^-25 with extended intermediates and
    the tie 0.5 with double or float ones."""
    temps = [Fraction(t) for t in (10, 11, 12, 13, 14, 13, 14)]
    two = Fraction(2)
    values = [Fraction(0), two**-60, Fraction(0), two**-23, 1 + two**-23, two**-23, Fraction(100)]
    return temps, values


def report_variants(golden, variants):
    for label, other in variants:
        diff = differing(golden, other)
        shown = ", ".join(diff[:8]) + (" ..." if len(diff) > 8 else "")
        print(f"{label}: {len(diff)} of {len(golden)} values differ: {shown}", file=sys.stderr)


def main():
    seed = int(sys.argv[1]) if len(sys.argv) > 1 else 1
    texts_t, texts_y = make_curve(seed)
    temps = [single(Fraction(s)) for s in texts_t]
    values = [single(Fraction(s)) for s in texts_y]
    imax, golden = run(64, temps, values)
    n = len(temps)

    def table(name, first, last):
        bits = [single_bits(golden[f"{name}[{j}]"]) for j in range(first, last + 1)]
        rows = [", ".join(f"0x{b:08X}" for b in bits[k:k + 6]) for k in range(0, len(bits), 6)]
        return f"// {name}({first}..{last})\nconstexpr std::uint32_t kGolden{name}[] = {{\n    " + \
            ",\n    ".join(rows) + "};"

    print(f"// Generated by tests/golden/analysis_golden.py {seed}")
    print("constexpr const char* kGoldenT[] = {" + ", ".join(f'"{t}"' for t in texts_t) + "};")
    print("constexpr const char* kGoldenY[] = {" + ", ".join(f'"{y}"' for y in texts_y) + "};")
    print(f"constexpr int kGoldenIMax = {imax};")
    print("constexpr GoldenScalar kGoldenScalars[] = {")
    for name in ["PeakMean", "PeakSlope", "EndValue", "A1", "B1", "A2", "B2", "C2", "D2Min",
                 "D2Max"]:
        print(f"    {{\"{name}\", &{name}, 0x{single_bits(golden[name]):08X}}},")
    print("};")
    print(table("TD", 1, n))
    print(table("YC", 1, n))
    print(table("D1", 4, n - 3))
    print(table("D2", 7, n - 6))
    zeros = [k for k, v in golden.items() if v == 0]
    if zeros:
        print("// zero golden values (sign not tracked): " + ", ".join(zeros))
    report_variants(golden, [
        ("double intermediates", run(53, temps, values)[1]),
        ("float arithmetic", run(24, temps, values)[1]),
        ("window mean summed, then divided", run(64, temps, values, order="sum first")[1])])

    temps, values = wide_curve()
    _, wide = run(64, temps, values, corrected=False)
    print(f"// Wide slopes, Original mode: D1(4) = 0x{single_bits(wide['D1[4]']):08X}")
    for label, p in [("double intermediates", 53), ("float arithmetic", 24)]:
        _, other = run(p, temps, values, corrected=False)
        print(f"wide slopes with {label}: D1(4) = 0x{single_bits(other['D1[4]']):08X}",
              file=sys.stderr)
    report_variants(wide, [("double intermediates", run(53, temps, values, False)[1]),
                           ("float arithmetic", run(24, temps, values, False)[1])])


if __name__ == "__main__":
    main()
