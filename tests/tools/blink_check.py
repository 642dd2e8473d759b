#!/usr/bin/env python3
"""Checks a series of screenshots of the curvature view: the marker blinks (white in some, dark in
others) and the readout shows a temperature. With --readout, prints the number cells instead."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from shot import Shot  # noqa: E402

# Readout at row 30, column 28: "<PgDn> <= " then the number in columns 38-41 and "oC" in 42-43.
NUMBER = (296, 464, 328, 480)
DEGREES = (328, 464, 344, 480)


def main():
    folder, prefix, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    shots = [Shot(os.path.join(folder, f"{prefix}-{n}.ppm")) for n in range(1, count + 1)]
    shown = [s for s in shots if s.count(15, *DEGREES) > 0]
    if "--readout" in sys.argv:
        if shown:
            print("".join("%x" % max(c, 0) for row in shown[0].region(*NUMBER) for c in row))
        return 0
    ok = True
    # A blinking pixel: inside the frame, white in one screenshot and black in another.
    blinking = 0
    for y in range(28, 445):
        for x in range(12, 621):
            seen = {s.colour(x, y) for s in shots}
            if 15 in seen and 0 in seen:
                blinking += 1
    if blinking == 0:
        print("FAIL: no marker pixel seen both white and dark")
        ok = False
    else:
        print(f"ok: marker blinks ({blinking} pixels seen white and dark)")
    if not shown:
        print("FAIL: the readout never showed a temperature")
        ok = False
    elif all(s.count(15, *NUMBER) == 0 for s in shown):
        print("FAIL: readout without digits")
        ok = False
    else:
        print(f"ok: readout seen in {len(shown)} of {len(shots)} screenshots")
    if len(shown) == len(shots):
        print("FAIL: the readout never blanked")
        ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
