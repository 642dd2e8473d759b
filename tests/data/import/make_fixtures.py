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


def ramp_points(segments, start_t=0.0, start_T=25.0, noise=0.0, seed=0):
    """segments: (duration s, dt s, target °C); the temperature moves linearly to target over
    each one. Returns [(t, T)], the first point at start_t."""
    rng = random.Random(seed)
    t, T = start_t, start_T
    points = [(t, T)]
    for duration, dt, target in segments:
        n = max(1, round(duration / dt))
        for i in range(1, n + 1):
            points.append((t + i * dt, T + (target - T) * i / n + rng.uniform(-noise, noise)))
        t, T = t + n * dt, target
    return points


def latin1_columns(fields, widths):
    return "".join(f"{f:>{w}}" for f, w in zip(fields, widths))


def write_new_layouts():
    # The quench dilatometer's export: one title line whose names are parted by " - " and " / "
    # over five blank-separated columns (an untitled index, time, change, temperature, nominal
    # temperature), a units row of four fields under them, Latin-1, CR LF, decimal commas. The
    # nominal temperature runs 15 °C ahead of the measured one.
    p = ramp_points([(60, 0.5, 625), (50, 0.5, 25)], noise=0.2, seed=11)
    widths = [6, 16, 14, 14, 14]
    rows = ["", r" C:\DATA\QUENCH\STEEL-1.PAR",
            "                Time - rel. Change in Length /  Temperature  /  Nominal Temperature",
            "                   s            %             \u00b0C            \u00b0C"]
    for i, (t, T) in enumerate(p):
        nominal = 25 + 10 * (t + 1.5) if t <= 58.5 else (625 if t <= 60 else 625 - 12 * (t - 60 + 1.5))
        fields = [str(i + 1), f"{t:.8f}", f"{ALPHA * (T - 25) * 100:.8f}", f"{T:.6f}",
                  f"{max(nominal, 25):.4f}"]
        rows.append(latin1_columns([f.replace(".", ",") for f in fields], widths))
    write("quench.asc", "\n".join(rows) + "\n", encoding="latin-1", newline="\r\n")

    # A deformation run of the same instrument, 13 columns whose names hold blanks ("kf (Def.)",
    # "Phi  (D)") over a units row of 11 fields, each under its column: heated to 520 °C, held,
    # heated on by the deformation, quenched with a short reheat of 22 °C at 300 °C.
    p = ramp_points([(99, 0.5, 520), (90, 1.0, 520), (1, 0.1, 545), (5, 0.1, 300),
                     (2, 0.1, 322), (6, 0.1, 25)], noise=0.1, seed=12)
    names = ["Time", "rel. Change in Length", "Temperature", "Nominal Temperature", "Force",
             "Stress", "kf (Def.)", "Phi  (D)", "Phi Point", "Work", "Power", "Pressure"]
    units = ["s", "%", "\u00b0C", "\u00b0C", "kN", "MPa", "MPa", "", "1/s", "J", "W", "mbar"]
    widths = [6] + [14] * 12
    rows = [r" C:\DATA\QUENCH\DEF-520.PAR", "       " + " - ".join(names[:2]) + " / " +
            " / ".join(names[2:])]
    unit_line = " " * 6
    for u in units:
        unit_line += f"{u:>14}"
    rows.append(unit_line.rstrip())
    for i, (t, T) in enumerate(p):
        deforming = 189 <= t <= 190
        fields = [str(i + 1), f"{t:.3f}", f"{ALPHA * (T - 25) * 100:.6f}", f"{T:.3f}",
                  f"{min(520, 25 + 5 * t):.1f}", f"{20.0 if deforming else 0.0:.2f}",
                  f"{150.0 if deforming else 0.0:.1f}", f"{150.0 if deforming else 0.0:.1f}",
                  f"{0.3 if t > 190 else 0.0:.3f}", f"{1.0 if deforming else 0.0:.3f}",
                  f"{0.0:.3f}", f"{1200.0:.1f}", f"{0.001:.4f}"]
        rows.append(latin1_columns(fields, widths))
    write("deformation.asc", "\n".join(rows) + "\n", encoding="latin-1", newline="\r\n")

    # Temperatures in kelvin and in degrees Fahrenheit.
    p = ramp_points([(600, 2, 489), (300, 2, 100)], noise=0.05, seed=13)
    rows = ["Time [s],Temperature [K],dL [\u00b5m]"]
    rows += [f"{t:.1f},{T + 273.15:.3f},{ALPHA * (T - 25) * 10000:.5f}" for t, T in p]
    write("kelvin.csv", "\n".join(rows) + "\n")
    rows = ["Time (s);Temp (\u00b0F);Strain (%)"]
    rows += [f"{t:.1f};{T * 9 / 5 + 32:.3f};{ALPHA * (T - 25) * 100:.6f}".replace(".", ",")
             for t, T in p]
    write("fahrenheit.csv", "\n".join(rows) + "\n")

    # A footer after the data: an end marker, a blank line, a word from the operator.
    p = ramp_points([(400, 2, 425), (200, 2, 225)], noise=0.05, seed=14)
    rows = ["Time [s],Temperature [\u00b0C],dL/L0 [%]"]
    rows += [f"{t:.1f},{T:.3f},{ALPHA * (T - 25) * 100:.6f}" for t, T in p]
    write("footer.csv", "\n".join(rows) + "\nEnd of data\n\nOperator: M. Silva\n")

    # A ramp at 0.2 K/min, as expansion measurements are run, up and down: no hold anywhere.
    p = ramp_points([(30000, 60, 125), (30000, 60, 25)], noise=0.02, seed=15)
    rows = ["Time [s],Temperature [\u00b0C],dL/L0 [%]"]
    rows += [f"{t:.0f},{T:.4f},{ALPHA * (T - 25) * 100:.7f}" for t, T in p]
    write("slow-ramp.csv", "\n".join(rows) + "\n")

    # A hold at 600 °C that settles at both ends: the temperature overshoots to 603 °C before it,
    # and bumps to 601.2 °C just before the cooling, while the dilatation drifts by 150 units.
    rng = random.Random(16)
    rows = ["Time [s],Temperature [\u00b0C],dL/L0 [%]"]
    t = 0.0
    def row(T, extra=0.0):
        rows.append(f"{t:.1f},{T + rng.uniform(-0.05, 0.05):.3f},"
                    f"{(ALPHA * (T - 25) + extra * 1e-6) * 100:.6f}")
    for i in range(0, 576):  # 25 to 600 at 30 °C/min, a point each 2 s
        row(25 + i * 1.0)
        t += 2
    for T in (601.5, 603.0, 602.0, 601.0, 600.4):  # the overshoot
        row(T, 60)
        t += 2
    for _ in range(300):  # ten minutes at 600
        row(600.0)
        t += 2
    for k, T in enumerate((600.7, 601.2, 601.2, 600.9)):  # a bump, the dilatation drifting
        row(T, 40 * (k + 1))
        t += 2
    for i in range(1, 576):
        row(600 - i * 1.0)
        t += 2
    write("hold-settle.csv", "\n".join(rows) + "\n")

    # The sample length in the head, tab-separated titles.
    p = ramp_points([(400, 2, 425), (200, 2, 225)], noise=0.05, seed=17)
    rows = ["#SAMPLE LENGTH /mm: 10", "#MATERIAL: Al 6061",
            "Time [s]\tTemperature [\u00b0C]\tdL [\u00b5m]"]
    rows += [f"{t:.1f}\t{T:.3f}\t{ALPHA * (T - 25) * 10000:.5f}" for t, T in p]
    write("length-in-file.txt", "\n".join(rows) + "\n")

    # German titles, a length as L0, semicolons, decimal commas, Latin-1, CR LF.
    rows = ["Probe: 42CrMo4", "L0=10 mm", "Zeit [s];Temperatur [\u00b0C];L\u00e4ngen\u00e4nderung [\u00b5m]"]
    rows += [f"{t:.1f};{T:.3f};{ALPHA * (T - 25) * 10000:.5f}".replace(".", ",") for t, T in p]
    write("german.csv", "\n".join(rows) + "\n", encoding="latin-1", newline="\r\n")

    # A byte-order mark glued to the first title, and one glued to the first number.
    rows = ["Time [s],Temperature [\u00b0C],dL [\u00b5m]"]
    rows += [f"{t:.1f},{T:.3f},{ALPHA * (T - 25) * 10000:.5f}" for t, T in p]
    write("bom.csv", "\ufeff" + "\n".join(rows) + "\n")
    write("bom-headerless.csv", "\ufeff" + "\n".join(rows[1:]) + "\n")

    # A ratio with blanks about its slash: µm / m is 1E-6, so the coefficient is 12, not 1200.
    rows = ["Temperature [\u00b0C],dL/L0 [\u00b5m / m]"]
    rows += [f"{T:.3f},{ALPHA * (T - 25) * 1e6:.4f}" for _, T in p]
    write("ratio.csv", "\n".join(rows) + "\n")

    # Time in minutes, spelled out: heating at 10 °C/min.
    p2 = ramp_points([(2400, 6, 425), (1200, 6, 225)], noise=0.05, seed=18)
    rows = ["t [minutes],T [\u00b0C],dL/L0 [%]"]
    rows += [f"{t / 60:.2f},{T:.3f},{ALPHA * (T - 25) * 100:.6f}" for t, T in p2]
    write("minutes.csv", "\n".join(rows) + "\n")

    # Whole numbers on the first 260 data lines, then decimal commas.
    rows = ["T [\u00b0C];dL [\u00b5m]"]
    for i in range(400):
        T = 20 + i
        dL = ALPHA * (T - 20) * 10000
        rows.append(f"{T};{round(dL)}" if i < 260 else f"{T};{dL:.3f}".replace(".", ","))
    write("decimal-late.csv", "\n".join(rows) + "\n")

    # A thermal arrest on a ramp: at 720 °C the temperature stands still for 181 s while the
    # sample transforms and contracts by 2000 units.
    rows = ["Time [s],Temperature [\u00b0C],dL/L0 [%]"]
    rng = random.Random(19)
    t, arrest = 0.0, 0
    for i in range(0, 1200):
        if i < 600:
            T, extra = 120 + i, 0.0
        elif arrest < 181:
            T, extra = 720.0, -2000.0 * arrest / 180
            arrest += 1
        else:
            T, extra = 720 + (i - 600 - 181 + 1), -2000.0
        rows.append(f"{t:.1f},{T + rng.uniform(-0.05, 0.05):.3f},"
                    f"{(ALPHA * (T - 25) + extra * 1e-6) * 100:.6f}")
        t += 1
    write("arrest.csv", "\n".join(rows) + "\n")

    # A line above three headerless columns: they may be something else, so no guess.
    p = ramp_points([(400, 2, 425), (200, 2, 225)], noise=0.05, seed=20)
    write("probe.csv", "Probe 7\n" + "".join(f"{t:.1f},{T:.3f},{ALPHA * (T - 25) * 10000:.5f}\n"
                                             for t, T in p))

    # A data file with line feeds alone, to append to.
    write("existing-lf.znk", 'AMO,"old lf","",0,5,""\nTXS,20,0\nTXS,100,960\nFIM,1\n')


def write_other_labs():
    # Titles in the quantity/unit style, semicolons, decimal commas: a time in seconds, not a
    # rate. Heating at 30 °C/min, a hold of five minutes at 400 °C, cooling.
    p = ramp_points([(750, 2, 400), (300, 2, 400), (600, 2, 100)], noise=0.05, seed=21)
    rows = ["Zeit/s;Temperatur/\u00b0C;L\u00e4ngen\u00e4nderung/\u00b5m"]
    rows += [f"{t:.1f};{T:.3f};{ALPHA * (T - 25) * 10000:.5f}".replace(".", ",") for t, T in p]
    write("quantity-unit.csv", "\n".join(rows) + "\n")

    # A thermocouple's glitches: one reading of 0.0 °C on heating and one of 1372 °C (type K's
    # full scale) on cooling; then a quench at 100 °C/s, ten points a second, 10 °C a point,
    # which stays whole.
    p = ramp_points([(600, 1, 625), (300, 1, 475), (4.5, 0.1, 25)], noise=0.1, seed=22)
    p[300] = (p[300][0], 0.0)
    p[750] = (p[750][0], 1372.0)
    rows = ["Time [s],Temperature [\u00b0C],dL [\u00b5m]"]
    for t, T in p:
        dilatation = ALPHA * (min(max(T, 25), 625) - 25) * 10000
        rows.append(f"{t:.1f},{T:.3f},{dilatation:.5f}")
    write("glitch.csv", "\n".join(rows) + "\n")

    # Titles as plain as they come, and a strain as a pure number in scientific notation.
    p = ramp_points([(400, 2, 425), (200, 2, 225)], noise=0.05, seed=23)
    rows = ["sec,degC,micron"]
    rows += [f"{t:.1f},{T:.3f},{ALPHA * (T - 25) * 10000:.5f}" for t, T in p]
    write("plain-titles.csv", "\n".join(rows) + "\n")
    rows = ["Time [s]\tTemperature [\u00b0C]\tStrain [-]"]
    rows += [f"{t:.1f}\t{T:.3f}\t{ALPHA * (T - 25):.6e}" for t, T in p]
    write("strain.txt", "\n".join(rows) + "\n")

    # A sensor that drops out: lines with a value missing as NaN, dashes, an empty field, #N/A
    # and inf, one with dashes alone, between the data; then a line of empty fields and a
    # footer.
    rows = ["Time [s]\tTemperature [\u00b0C]\tdL [\u00b5m]"]
    rows += [f"{t:.1f}\t{T:.3f}\t{ALPHA * (T - 25) * 10000:.5f}" for t, T in p]
    gaps = {40: "{t:.1f}\tNaN\t{d:.5f}", 41: "{t:.1f}\t---\t---", 90: "{t:.1f}\t{T:.3f}\t",
            150: "{t:.1f}\t#N/A\t{d:.5f}", 151: "---\t---\t---", 220: "{t:.1f}\t{T:.3f}\tinf"}
    for at, form in gaps.items():
        t, T = p[at - 1]
        rows[at] = form.format(t=t, T=T, d=ALPHA * (T - 25) * 10000)
    write("dropout.txt", "\n".join(rows) + "\n\t\t\nEnd of run\n")


def write_units_rows():
    """Units rows cut as the data are, at semicolons or commas, which name the units that the
    titles do not: minutes and kelvin read as seconds and °C would give a rate 60 times too
    high and temperatures 273 degrees off."""
    p = ramp_points([(2400, 6, 425), (1200, 6, 225)], noise=0.05, seed=31)
    rows = ["Probenl\u00e4nge: 10 mm", "Zeit;Temperatur;L\u00e4ngen\u00e4nderung", "min;K;\u00b5m"]
    rows += [f"{t / 60:.4f};{T + 273.15:.3f};{ALPHA * (T - 25) * 10000:.5f}".replace(".", ",")
             for t, T in p]
    write("units-row-semicolon.csv", "\n".join(rows) + "\n", encoding="latin-1", newline="\r\n")
    rows = ["time,temperature,change", "min,\u00b0C,%"]
    rows += [f"{t / 60:.4f},{T:.3f},{ALPHA * (T - 25) * 100:.6f}" for t, T in p]
    write("units-row-comma.csv", "\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
    write_new_layouts()
    write_other_labs()
    write_units_rows()
