#!/usr/bin/env python3
"""Writes methods.znk beside this script: runs with known transformation temperatures and
expansion coefficients, for tests/methods_cli.sh.

    1 STEP    heating 20 to 950 and cooling back, 2 degrees a point; two straight lines joined by
              a smooth step 3u^2 - 2u^3 from 720 to 800 on heating (a contraction) and from 650
              to 550 on cooling (an expansion)
    2 LINE    the same run as one straight line: no transformation
    3 QUAD    heating only, 25 to 900, Y = 10 T + 0.004 T^2: mean coefficient a + b (T1 + T2)
    4 STEP TO 990  as STEP, from 60 to 990 and back to 60
    5 PLATEAU as STEP, the top held for three points at 950: the analysis' IMax is the middle one
    6 FROM 300 as STEP, heated from 300 and cooled to 60: a window below 300 suits the cooling only
    7 QUENCH  cooling only, from 950 to 330, stopped inside martensite that runs from 400 to 200
              (a smooth step, 3000 units): no product line
    8 SHORT TOP  heated every 4.6 degrees to 900, 25 past the end of a step from 740 to 883, the
              hold at the top cut away (the cooling 300 units lower), cooled to 700 in austenite
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def step(u):
    u = min(max(u, 0.0), 1.0)
    return u * u * (3 - 2 * u)


def ferrite(t):
    return 15 * t


def austenite(t):
    return -9000 + 23 * t


def heating_y(t):
    return ferrite(t) + (austenite(t) - ferrite(t)) * step((t - 720) / 80)


def cooling_y(t):
    product = -300 + 15 * t
    return austenite(t) + (product - austenite(t)) * step((650 - t) / 100)


def run():
    up = [20 + 2 * i for i in range(466)]        # 20 .. 950
    down = [948 - 2 * i for i in range(465)]     # 948 .. 20
    return up, down


def sample(out, number, name, points):
    out.append(f'AMO,"{name}","methods fixture",{number},600,"known answers"')
    out.extend(f"TXS,{t:.1f},{y:.3f}" for t, y in points)
    out.append(f"FIM,{number}")


def main():
    up, down = run()
    out = []
    sample(out, 1, "STEP", [(t, heating_y(t)) for t in up] + [(t, cooling_y(t)) for t in down])
    sample(out, 2, "LINE", [(t, 12 * t + 100) for t in up + down])
    quad = [25 + 1.75 * i for i in range(501)]
    sample(out, 3, "QUAD", [(t, 10 * t + 0.004 * t * t) for t in quad])
    hot_up = [60 + 2 * i for i in range(466)]      # 60 .. 990
    hot_down = [988 - 2 * i for i in range(465)]   # 988 .. 60
    sample(out, 4, "STEP TO 990",
           [(t, heating_y(t)) for t in hot_up] + [(t, cooling_y(t)) for t in hot_down])
    sample(out, 5, "PLATEAU", [(t, heating_y(t)) for t in up] + [(950, heating_y(950))] * 2 +
           [(t, cooling_y(t)) for t in down])
    warm_up = [300 + 2 * i for i in range(326)]    # 300 .. 950
    cold_down = [948 - 2 * i for i in range(445)]  # 948 .. 60
    sample(out, 6, "FROM 300",
           [(t, heating_y(t)) for t in warm_up] + [(t, cooling_y(t)) for t in cold_down])
    quench = [950 - 2 * i for i in range(311)]     # 950 .. 330
    sample(out, 7, "QUENCH",
           [(t, austenite(t) + 3000 * step((400 - t) / 200)) for t in quench])
    short_up = [400 + 4.6 * i for i in range(109)] + [900.0]        # 400 .. 896.8, 900
    short_down = [898 - 2 * i for i in range(100)]                  # 898 .. 700
    top_y = lambda t: ferrite(t) + (austenite(t) - ferrite(t)) * step((t - 740) / 143)
    sample(out, 8, "SHORT TOP",
           [(t, top_y(t)) for t in short_up] + [(t, austenite(t) - 300) for t in short_down])
    with open(os.path.join(HERE, "methods.znk"), "w", newline="") as f:
        f.write("\r\n".join(out) + "\r\n")


if __name__ == "__main__":
    main()
