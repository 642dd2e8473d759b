#!/usr/bin/env python3
"""Reads screenshots of the viewer's window back into screen pixels, for the windowed tests.

The window shows the 640x480 picture (or 640x200 stretched to it) scaled by a whole or fractional
factor, centred with black bars; this maps a screen pixel to the middle of its rectangle.
"""
import sys

VGA = {
    (0, 0, 0): 0, (0, 0, 170): 1, (0, 170, 0): 2, (0, 170, 170): 3,
    (170, 0, 0): 4, (170, 0, 170): 5, (170, 85, 0): 6, (170, 170, 170): 7,
    (85, 85, 85): 8, (85, 85, 255): 9, (85, 255, 85): 10, (85, 255, 255): 11,
    (255, 85, 85): 12, (255, 85, 255): 13, (255, 255, 85): 14, (255, 255, 255): 15,
}


def read_ppm(path):
    data = open(path, "rb").read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            while data[pos:pos + 1] not in (b"\n", b""):
                pos += 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise SystemExit(f"{path}: not an 8-bit P6 file")
    return int(fields[1]), int(fields[2]), data[pos:]


class Shot:
    def __init__(self, path, height=480):
        self.w, self.h, self.rgb = read_ppm(path)
        self.lines = height
        scale = min(self.w / 640.0, self.h / 480.0)
        self.sx = scale
        self.sy = scale * 480.0 / height
        self.ox = (self.w - 640 * scale) / 2
        self.oy = (self.h - 480 * scale) / 2

    def rgb_at(self, x, y):
        px = int(self.ox + (x + 0.5) * self.sx)
        py = int(self.oy + (y + 0.5) * self.sy)
        i = (py * self.w + px) * 3
        return tuple(self.rgb[i:i + 3])

    def colour(self, x, y):
        return VGA.get(self.rgb_at(x, y), -1)

    def region(self, x0, y0, x1, y1):
        return [[self.colour(x, y) for x in range(x0, x1)] for y in range(y0, y1)]

    def count(self, colour, x0=0, y0=0, x1=640, y1=None):
        y1 = self.lines if y1 is None else y1
        return sum(1 for y in range(y0, y1) for x in range(x0, x1) if self.colour(x, y) == colour)


def main():
    # shot.py FILE HEIGHT count COLOUR [X0 Y0 X1 Y1] | colour X Y | region X0 Y0 X1 Y1
    shot = Shot(sys.argv[1], int(sys.argv[2]))
    what = sys.argv[3]
    args = [int(a) for a in sys.argv[4:]]
    if what == "count":
        print(shot.count(*args))
    elif what == "colour":
        print(shot.colour(*args))
    elif what == "region":
        print("".join("%x" % max(c, 0) for row in shot.region(*args) for c in row))
    elif what == "size":
        print(shot.w, shot.h)
    else:
        raise SystemExit("unknown query " + what)


if __name__ == "__main__":
    main()
