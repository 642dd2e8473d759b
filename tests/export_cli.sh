#!/usr/bin/env bash
# zornikat-export as a script's user meets it: the built binary on small data files, its
# standard output, its files and its exit status.
set -u
BUILD=$(cd "$1" && pwd)
SRC=$(cd "$2" && pwd)
EXPORT=$BUILD/zornikat-export
DATA=$SRC/tests/data
PROGRAM=$EXPORT
# shellcheck source=tools/cli_lib.sh
. "$SRC/tests/tools/cli_lib.sh"
require_built "$EXPORT"

# --- The sample list -------------------------------------------------------------------------
run "$DATA/export_list.znk" --list
printf '1\t3\tA\xc3\xa7o 1020, temperado\n2\t9\tLiga  B\n3\t13\t  espa\xc3\xa7os, e v\xc3\xadrgulas  \n' \
  >"$WORK/list.expected"
if [ "$rc" = 0 ] && cmp -s "$WORK/out" "$WORK/list.expected" && [ ! -s "$WORK/err" ]; then
  pass "--list: numbers, header lines past blank lines, names as read"
else
  fail "--list: status $rc, got:"
  diff <(cat -A "$WORK/list.expected") <(cat -A "$WORK/out")
  cat "$WORK/err"
fi

# Control bytes and DEL in a name would break a line-oriented output: they become blanks.
printf 'AMO,"a\x7fb\tc",,0,0,n\r\nFIM,0\r\n' >"$WORK/control.znk"
run "$WORK/control.znk" --list
if [ "$rc" = 0 ] && [ "$(cat "$WORK/out")" = "$(printf '1\t1\ta b c')" ]; then
  pass "--list blanks DEL and tabs in a name"
else
  fail "--list of a name with DEL and a tab: status $rc, $(cat -A "$WORK/out")"
fi

# Text goes out in UTF-8: names and notes in code page 437 are converted (ç is 135, ° 248, é 130),
# names already in UTF-8 (the fixture's) are written as they are.
printf 'AMO,"A\x87o 1020 \xf8",,0,0,"nota \x82"\r\nTXS,1,2\r\nFIM,0\r\n' >"$WORK/cp437.znk"
run "$WORK/cp437.znk" --list
if [ "$rc" = 0 ] && [ "$(cat "$WORK/out")" = "$(printf '1\t1\tA\xc3\xa7o 1020 \xc2\xb0')" ]; then
  pass "--list converts a code page 437 name to UTF-8"
else
  fail "--list of a code page 437 name: status $rc, $(cat -A "$WORK/out")"
fi
run "$WORK/cp437.znk" --sample 1 --summary
if [ "$rc" = 0 ] && python3 -c 'import sys; sys.stdin.buffer.read().decode("utf-8")' <"$WORK/out" &&
  grep -qx "$(printf 'name=A\xc3\xa7o 1020 \xc2\xb0')" "$WORK/out" &&
  grep -qx "$(printf 'note=nota \xc3\xa9')" "$WORK/out"; then
  pass "--summary: name and note in UTF-8"
else
  fail "--summary of a code page 437 sample: status $rc, $(cat -A "$WORK/out")"
fi
# An error line naming a file whose name is not UTF-8 is still UTF-8.
run "$WORK/$(printf 'n\x87o')" --list
if [ "$rc" = 1 ] && python3 -c 'import sys; sys.stdin.buffer.read().decode("utf-8")' <"$WORK/err" &&
  grep -q "$(printf 'File not found: .*n\xc3\xa7o')" "$WORK/err"; then
  pass "an error line in UTF-8"
else
  fail "error line for a name not in UTF-8: status $rc, $(cat -A "$WORK/err")"
fi

# The name is completed and looked up as the viewer does: ".ZNK" appended when the file's own name
# holds no point (one in a folder's name does not count), leading blanks dropped, and letter case
# ignored.
cp "$DATA/export_list.znk" "$WORK/Mixed.ZnK"
mkdir -p "$WORK/sub/Sub.Dir"
cp "$DATA/export_list.znk" "$WORK/sub/Sub.Dir/plain.znk"
cp "$DATA/export_list.znk" "$WORK/sub/other.ZNK"
for name in mixed MIXED.znk Mixed.ZnK SUB/sub.dir/PLAIN ./sub/Sub.Dir/plain sub/OTHER \
  "  mixed" " sub/other"; do
  (cd "$WORK" && "$EXPORT" "$name" --list >"$WORK/out" 2>"$WORK/err")
  rc=$?
  if [ "$rc" = 0 ] && cmp -s "$WORK/out" "$WORK/list.expected"; then
    pass "--list finds $name"
  else
    fail "--list does not find $name: status $rc, $(cat "$WORK/err")"
  fi
done
# With both spellings on disk, the name is taken in upper case as the viewer takes it.
mkdir -p "$WORK/both"
cp "$DATA/export_list.znk" "$WORK/both/data.znk"
printf 'AMO,Upper,x,1,5,n\r\nTXS,1,2\r\n' >"$WORK/both/DATA.ZNK"
(cd "$WORK/both" && "$EXPORT" data --list >"$WORK/out" 2>"$WORK/err")
rc=$?
if [ "$rc" = 0 ] && [ "$(cat "$WORK/out")" = "$(printf '1\t1\tUpper')" ]; then
  pass "data.znk and DATA.ZNK: 'data' opens DATA.ZNK, as the viewer does"
else
  fail "data.znk and DATA.ZNK: status $rc, $(cat "$WORK/out" "$WORK/err")"
fi
(cd "$WORK" && "$EXPORT" missing --list >"$WORK/out" 2>"$WORK/err")
rc=$?
if [ "$rc" = 1 ] && [ "$(cat "$WORK/err")" = "zornikat-export: File not found: missing.ZNK" ] &&
  [ ! -s "$WORK/out" ]; then
  pass "a missing file: status 1, the viewer's message with the completed name"
else
  fail "a missing file: status $rc, $(cat "$WORK/out" "$WORK/err")"
fi

printf '' >"$WORK/empty.znk"
run "$WORK/empty.znk" --list
if [ "$rc" = 0 ] && [ ! -s "$WORK/out" ]; then
  pass "--list on an empty file prints nothing"
else
  fail "--list on an empty file: status $rc, $(cat "$WORK/out" "$WORK/err")"
fi

# --- CSV and summary -------------------------------------------------------------------------
CURVE=$DATA/export_curve.znk
CHECK=$WORK/check.py
cat >"$CHECK" <<'EOF'
import csv, struct, sys

def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]

def val(text):
    """The single a decimal text reads back as."""
    return f32(float(text))

def shortest(text):
    """True when no shorter decimal text reads back as the same single."""
    v = val(text)
    digits = len(text.lstrip("-").replace(".", "").split("e")[0].strip("0")) or 1
    return all(f32(float("%.*e" % (p - 1, v))) != v for p in range(1, digits))

def data_points(path, sample):
    """The raw text of each data line of one sample (tags and blanks as in the fixtures)."""
    points, seen = [], 0
    for line in open(path, encoding="utf-8", newline="\r\n"):
        fields = [f.strip() for f in line.rstrip("\r\n").split(",")]
        tag = fields[0].upper()
        if tag.startswith("AMO"):
            seen += 1
        elif tag == "TXS" and seen == sample:
            points.append((fields[1], fields[2]))
    return points

def read_csv(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    return rows[0], rows[1:]

def read_summary(path):
    return [line.rstrip("\n").split("=", 1) for line in open(path, encoding="utf-8")]

failures = []
def check(ok, what):
    if not ok:
        failures.append(what)
EOF

# Original mode: T and Y are the file's numbers rounded to single, YC is Y, TD is T but for the
# repeated temperature, the derivative cells are empty where they are not computed.
run "$CURVE" --sample 1 --csv "$WORK/s1.csv"
[ "$rc" = 0 ] || fail "--csv: status $rc, $(cat "$WORK/err")"
python3 - "$WORK/s1.csv" "$CURVE" <<EOF
$(cat "$CHECK")
header, rows = read_csv(sys.argv[1])
points = data_points(sys.argv[2], 1)
check(header == ["i", "T", "Y", "TD", "YC", "D1", "D2"], "header %r" % header)
check(len(rows) == len(points) == 60, "%d rows for %d points" % (len(rows), len(points)))
n = len(rows)
for k, (row, (t, y)) in enumerate(zip(rows, points), start=1):
    check(len(row) == 7 and row[0] == str(k), "row %d: %r" % (k, row))
    check(val(row[1]) == val(t), "T(%d) %s for %s" % (k, row[1], t))
    check(val(row[2]) == val(y), "Y(%d) %s for %s" % (k, row[2], y))
    check(row[4] == row[2], "Original mode: YC(%d) %s, Y %s" % (k, row[4], row[2]))
    if k == 10:
        check(val(row[3]) == f32(val(t) + f32(0.1)), "TD(10) raised: %s" % row[3])
    else:
        check(row[3] == row[1], "TD(%d) %s, T %s" % (k, row[3], row[1]))
    check((row[5] != "") == (4 <= k <= n - 3), "D1 cell of point %d: %r" % (k, row[5]))
    check((row[6] != "") == (7 <= k <= n - 6), "D2 cell of point %d: %r" % (k, row[6]))
    for cell in row[1:]:
        check(cell == "" or shortest(cell), "not the shortest form: %s" % cell)
if failures:
    print("\n".join(failures[:20]))
    sys.exit(1)
EOF
verdict $? "$rc" "--csv rows, round trip, shortest numbers, empty derivative cells"

# A straight line of exact values: every slope is 2, so D1 is 2 and D2 is 0, exactly.
run "$CURVE" --sample 2 --csv - --summary
python3 - "$WORK/out" <<EOF
$(cat "$CHECK")
lines = open(sys.argv[1]).read().split("\n")
rows = [l.split(",") for l in lines[1:21]]
check(lines[0] == "i,T,Y,TD,YC,D1,D2", "header %r" % lines[0])
check([r[5] for r in rows] == [""] * 3 + ["2"] * 14 + [""] * 3, "D1 %r" % [r[5] for r in rows])
check([r[6] for r in rows] == [""] * 6 + ["0"] * 8 + [""] * 6, "D2 %r" % [r[6] for r in rows])
check(lines[21:] == ["name=Reta", "rate=20", "note=linear", "N=20", "IMax=20", "TMin=-200",
                     "TMax=800", "YMin=0", "YMax=400", "D2Min=0", "D2Max=0", ""],
      "summary after the CSV on stdout: %r" % lines[21:])
if failures:
    print("\n".join(failures))
    sys.exit(1)
EOF
verdict $? "$rc" "--csv - and --summary: straight line, D1 = 2, D2 = 0"

# Five points: no derivative at all, and the D2 range keeps its start values.
run "$CURVE" --sample 3 --csv - --summary
if [ "$rc" = 0 ] && [ "$(sed -n 2,6p "$WORK/out" | cut -d, -f6,7 | sort -u)" = "," ] &&
  grep -qx 'N=5' "$WORK/out" && grep -qx 'D2Min=0' "$WORK/out" && grep -qx 'D2Max=0' "$WORK/out"; then
  pass "five points: every derivative cell empty"
else
  fail "five points: status $rc, $(cat "$WORK/out" "$WORK/err")"
fi

# The summary's keys in order, its values matching the CSV of the same run.
run "$CURVE" --sample 1 --summary --csv "$WORK/s1b.csv"
cp "$WORK/out" "$WORK/s1.summary"
python3 - "$WORK/s1.summary" "$WORK/s1b.csv" "$WORK/s1.csv" <<EOF
$(cat "$CHECK")
summary = read_summary(sys.argv[1])
keys = [k for k, _ in summary]
check(keys == ["name", "rate", "note", "N", "IMax", "TMin", "TMax", "YMin", "YMax", "D2Min",
               "D2Max"], "keys %r" % keys)
s = dict(summary)
check(s["name"] == "Liga 4340, revenida", "name %r" % s.get("name"))
check(s["rate"] == "10", "rate %r" % s.get("rate"))
check(s["note"] == "lote 7", "note %r" % s.get("note"))
_, rows = read_csv(sys.argv[2])
check(open(sys.argv[2]).read() == open(sys.argv[3]).read(), "CSV differs from run to run")
td = [val(r[3]) for r in rows]
yc = [val(r[4]) for r in rows]
d2 = [val(r[6]) for r in rows if r[6]]
check(s["N"] == str(len(rows)), "N %s" % s.get("N"))
check(s["IMax"] == str(td.index(max(td)) + 1) == "40", "IMax %s" % s.get("IMax"))
check(s["TMin"] == "-200" and s["TMax"] == "800", "TMin/TMax %s %s" % (s.get("TMin"), s.get("TMax")))
check(val(s["YMin"]) == min(0, min(yc)) and val(s["YMax"]) == max(0, max(yc)), "YMin/YMax")
check(val(s["D2Min"]) == min(d2) and val(s["D2Max"]) == max(d2), "D2Min/D2Max")
check(all(shortest(v) for k, v in summary if k not in ("name", "note")), "summary numbers")
if failures:
    print("\n".join(failures))
    sys.exit(1)
EOF
verdict $? "$rc" "--summary keys in order, values agree with the CSV"

# Corrected mode: the raw columns stay, YC loses a baseline that meets the mean of the 11
# values around IMax there and reaches minus that mean at the last point.
run "$CURVE" --sample 1 --corrected --csv "$WORK/s1c.csv" --summary
python3 - "$WORK/s1c.csv" "$WORK/s1.csv" "$WORK/out" <<EOF
$(cat "$CHECK")
_, rows = read_csv(sys.argv[1])
_, orig = read_csv(sys.argv[2])
s = dict(read_summary(sys.argv[3]))
check([r[:4] for r in rows] == [r[:4] for r in orig], "T, Y, TD change with --corrected")
y = [0.0] + [val(r[2]) for r in rows]
yc = [0.0] + [val(r[4]) for r in rows]
m, n = 40, len(rows)
g = sum(y[m - 5:m + 6]) / 11
check(abs(yc[m] - (y[m] - g)) < 0.01, "YC(IMax) %r, expected %r" % (yc[m], y[m] - g))
check(abs(yc[n] - (y[n] + g)) < 0.01, "YC(N) %r, expected %r" % (yc[n], y[n] + g))
check(val(s["YMin"]) == min(0, min(yc[1:])) and val(s["YMax"]) == max(0, max(yc[1:])),
      "YMin/YMax")
if failures:
    print("\n".join(failures))
    sys.exit(1)
EOF
verdict $? "$rc" "--corrected: baseline removed, raw columns kept"

# A header on the file's last line gives a sample without points: nothing to derive, nothing to
# scale, and still every output.
run "$CURVE" --sample 4 --summary --csv - --png "$WORK/empty.png"
if [ "$rc" = 0 ] && [ "$(head -1 "$WORK/out")" = "i,T,Y,TD,YC,D1,D2" ] &&
  [ "$(sed -n 2p "$WORK/out")" = "name=Truncada" ] && grep -qx "N=0" "$WORK/out" &&
  [ -s "$WORK/empty.png" ]; then
  pass "a sample without points: CSV header only, N=0, a picture"
else
  fail "a sample without points: status $rc, $(cat "$WORK/out" "$WORK/err")"
fi

# --- PNG -------------------------------------------------------------------------------------
PNG=$WORK/png.py
cat >"$PNG" <<'EOF'
import struct, sys, zlib

# The sixteen VGA colours, by index.
VGA = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
       (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
       (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]

def read_png(path):
    """Width, height and the screen as rows of VGA colour numbers (None for other colours)."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, palette = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    assert interlace == 0, "interlaced"
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    bits = depth * channels
    stride = (width * bits + 7) // 8
    bpp = max(1, bits // 8)
    raw = zlib.decompress(idat)
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        row = []
        for x in range(width):
            if ctype in (2, 6):
                rgb = tuple(line[x * bpp:x * bpp + 3])
            elif ctype == 3:
                index = (line[x * bits // 8] >> (8 - bits - (x * bits) % 8)) & ((1 << bits) - 1)
                rgb = palette[index]
            else:
                g = line[x * bpp]
                rgb = (g, g, g)
            row.append(VGA.index(rgb) if rgb in VGA else None)
        rows.append(row)
    return width, height, rows

def colours(rows):
    return sorted({c for row in rows for c in row}, key=lambda c: -1 if c is None else c)
EOF

run "$CURVE" --sample 1 --png "$WORK/plot.png" --summary
cp "$WORK/out" "$WORK/plot.summary"
[ "$rc" = 0 ] || fail "--png: status $rc, $(cat "$WORK/err")"
run "$CURVE" --sample 1 --curvature --png "$WORK/curv.png" --csv "$WORK/curv.csv" --summary
cp "$WORK/out" "$WORK/curv.summary"
[ "$rc" = 0 ] || fail "--png --curvature: status $rc, $(cat "$WORK/err")"
python3 - "$WORK/plot.png" "$WORK/curv.png" "$WORK/plot.summary" "$WORK/curv.summary" \
  "$WORK/curv.csv" <<EOF
$(cat "$CHECK")
$(cat "$PNG")
import math

def pixel(v):
    """The pixel a coordinate falls on, or None when rounding could go either way."""
    if abs(v - math.floor(v) - 0.5) < 0.01:
        return None
    return round(v)

def scale(vmin, vmax):
    vs = f32(vmax - vmin)
    return f32(-416 / vs), f32((444 * vmax - 28 * vmin) / vs)

w, h, plot = read_png(sys.argv[1])
cw, ch, curv = read_png(sys.argv[2])
check((w, h, cw, ch) == (640, 480, 640, 480), "size %dx%d and %dx%d" % (w, h, cw, ch))
s = dict(read_summary(sys.argv[3]))
check(s == dict(read_summary(sys.argv[4])), "the summary changes with --curvature")
_, rows = read_csv(sys.argv[5])
at = lambda img, x, y: img[y][x]

# The frame: grid dots, the 0-degree line, the axis and its ticks.
check(colours(plot) == [0, 8, 9, 12, 15], "colours of the plot %r" % colours(plot))
check(at(plot, 42, 443) == 8 and at(plot, 42, 442) == 0 and at(plot, 42, 439) == 8,
      "grid at column 42")
check(all(at(plot, 134, y) == 15 for y in range(28, 60)), "0-degree line at column 134")
check(all(at(plot, x, y) == 15 for x in (12, 73, 620) for y in range(445, 450)), "ticks")

# The header line names the sample after "Amostra: " (columns 60 on, for a rate of 10).
check(any(at(plot, x, y) == 15 for y in range(16) for x in range(472, 624)), "no sample name")

# The curve: marks of points up to IMax light red, after it light blue, the open square.
td = [0.0] + [val(r[3]) for r in rows]
yc = [0.0] + [val(r[4]) for r in rows]
d2 = [0.0] + [val(r[6]) if r[6] else 0.0 for r in rows]
imax, n = int(s["IMax"]), int(s["N"])
xscale, xoffset = f32(608 / 1000), f32((12 * 800 - 620 * val(s["TMin"])) / 1000)
yscale, yoffset = scale(val(s["YMin"]), val(s["YMax"]))
checked = 0
for j in range(1, n):
    x, y = pixel(f32(td[j] * xscale + xoffset)), pixel(f32(yc[j] * yscale + yoffset))
    if x is None or y is None:
        continue
    checked += 1
    want = 12 if j <= imax else 9
    check(at(plot, x, y) == want, "mark of point %d at (%d, %d): %r" % (j, x, y, at(plot, x, y)))
    if j == 1:
        check(all(at(plot, x + dx, y + dy) == 15 for dx in (-3, 3) for dy in range(-3, 4)),
              "open square around point 1")
check(checked > 50, "only %d marks could be checked" % checked)
# The axis, but where the open square of the first point (a value 0) lies on it.
x1 = round(f32(td[1] * xscale + xoffset))
check(all(at(plot, x, 444) == 15 for x in range(12, 621) if abs(x - x1) > 3), "axis at row 444")
check(at(plot, 11, 444) == 0 and at(plot, 621, 444) == 0, "axis ends at 12 and 620")

# The curvature view draws over the plot in its own colours only, and stops before the cursor
# loop: no readout on the bottom row, where the key help of the frame still stands.
changed = [(x, y) for y in range(480) for x in range(640) if plot[y][x] != curv[y][x]]
check(len(changed) > 100, "the curvature view changed %d pixels" % len(changed))
check({curv[y][x] for x, y in changed} <= {0, 1, 4, 7, 8},
      "curvature colours %r" % sorted({curv[y][x] for x, y in changed}, key=str))
check({1, 4, 7, 8} <= set(colours(curv)), "curvature colours %r" % colours(curv))
check(all(curv[y][x] == plot[y][x] for y in range(464, 480) for x in range(640)),
      "the bottom text row changed")
check(any(curv[y][x] == 15 for y in range(464, 480) for x in range(352, 640)),
      "no key help on the bottom row")
yscale, yoffset = scale(val(s["D2Min"]), val(s["D2Max"]))
hits = total = 0
for i in range(7, n - 6):
    x, y = pixel(f32(td[i] * xscale + xoffset)), pixel(f32(d2[i] * yscale + yoffset))
    if x is None or y is None:
        continue
    total += 1
    hits += curv[y][x] == (4 if i <= imax else 1)
check(total > 30 and hits >= 0.9 * total, "D2 marks in place: %d of %d" % (hits, total))
if failures:
    print("\n".join(failures[:20]))
    sys.exit(1)
EOF
verdict $? "$rc" "--png: 640x480, frame, curve colours; --curvature draws D2 over it"

# The indexed picture as the readers a user has see it: PIL and ImageMagick's convert give, pixel
# for pixel, the VGA colours the plain decoder above finds.
python3 - "$WORK/curv.png" >"$WORK/curv.idx" <<EOF
$(cat "$PNG")
_, _, rows = read_png(sys.argv[1])
sys.stdout.write("".join("%x" % c if c is not None else "?" for row in rows for c in row))
EOF
/usr/bin/python3 - "$WORK/curv.png" "$WORK/curv.idx" <<EOF
import sys
from PIL import Image
$(sed -n '/^VGA = /,/(255, 255, 255)\]/p' "$PNG")
image = Image.open(sys.argv[1])
want = open(sys.argv[2]).read()
got = "".join("%x" % VGA.index(p) if p in VGA else "?" for p in image.convert("RGB").getdata())
bad = [i for i in range(len(want)) if i >= len(got) or got[i] != want[i]]
if image.mode != "P" or image.size != (640, 480) or len(got) != len(want) or bad or "?" in want:
    print("PIL: mode %s, size %r, %d pixels differ" % (image.mode, image.size, len(bad)))
    sys.exit(1)
EOF
verdict $? 0 "--png is an indexed PNG that PIL reads pixel for pixel"
if command -v convert >/dev/null 2>&1; then
  convert "$WORK/curv.png" rgb:"$WORK/curv.rgb" 2>"$WORK/err"
  /usr/bin/python3 - "$WORK/curv.rgb" "$WORK/curv.idx" <<EOF
import sys
$(sed -n '/^VGA = /,/(255, 255, 255)\]/p' "$PNG")
data = open(sys.argv[1], "rb").read()
want = open(sys.argv[2]).read()
pixels = [tuple(data[i:i + 3]) for i in range(0, len(data), 3)]
got = "".join("%x" % VGA.index(p) if p in VGA else "?" for p in pixels)
if got != want:
    print("convert: %d bytes, %d pixels differ" % (len(data), sum(a != b for a, b in zip(got, want))))
    sys.exit(1)
EOF
  verdict $? 0 "--png read by ImageMagick convert pixel for pixel"
fi

# --- The temperature scale -------------------------------------------------------------------
# --range gives the summary's TMin and TMax, and the picture its scale; the CSV's numbers stay.
HOT=$DATA/views_hot.znk
run "$HOT" --sample 1 --summary --csv "$WORK/hot.csv" --png "$WORK/hot.png"
cp "$WORK/out" "$WORK/hot.summary"
run "$HOT" --sample 1 --range 0:1100 --summary --csv "$WORK/hot_range.csv" --png "$WORK/hot_range.png"
if [ "$rc" = 0 ] && grep -qx "TMin=-200" "$WORK/hot.summary" && grep -qx "TMax=800" "$WORK/hot.summary" &&
  grep -qx "TMin=0" "$WORK/out" && grep -qx "TMax=1100" "$WORK/out" &&
  [ "$(grep -v '^TM' "$WORK/out")" = "$(grep -v '^TM' "$WORK/hot.summary")" ] &&
  cmp -s "$WORK/hot.csv" "$WORK/hot_range.csv" && ! cmp -s "$WORK/hot.png" "$WORK/hot_range.png"; then
  pass "--range 0:1100: TMin and TMax of the range, the same numbers otherwise, another picture"
else
  fail "--range 0:1100: status $rc, $(cat "$WORK/out" "$WORK/err")"
fi
python3 - "$WORK/hot_range.png" <<EOF
$(cat "$PNG")
w, h, rows = read_png(sys.argv[1])
# Ticks at 0, 200, ... 1000 (row 449), the zero-degree line on the left edge of the frame, and
# no curve right of the frame: the run to 1050 degrees fits.
ticks = [x for x in range(640) if rows[449][x] == 15]
assert ticks == [12, 123, 233, 344, 454, 565], ticks
assert all(rows[y][12] == 15 for y in range(28, 445)), "0-degree line"
assert not any(rows[y][x] in (9, 12) for y in range(480) for x in range(621, 640)), "curve off the frame"
EOF
verdict $? "$rc" "--range 0:1100 in the picture: ticks at 0 to 1000, the whole curve inside"
run "$HOT" --sample 1 --range=-200:800 --png "$WORK/hot_nominal.png"
if [ "$rc" = 0 ] && cmp -s "$WORK/hot.png" "$WORK/hot_nominal.png"; then
  pass "--range -200:800 draws what no range draws"
else
  fail "--range -200:800: status $rc, the picture differs"
fi
# Data below -200: TMin is their lowest temperature, as the viewer has it.
run "$HOT" --sample 2 --summary
if [ "$rc" = 0 ] && grep -qx "TMin=-250" "$WORK/out" && grep -qx "TMax=800" "$WORK/out"; then
  pass "data from -250: TMin=-250"
else
  fail "data from -250: status $rc, $(cat "$WORK/out" "$WORK/err")"
fi
expect_error 2 "TMIN must be below TMAX" "$HOT" --sample 1 --range 800:-200 --summary
expect_error 2 "at least two whole degrees" "$HOT" --sample 1 --range 0.2:0.9 --summary
expect_error 2 "two numbers" "$HOT" --sample 1 --range 0-1100 --summary
expect_error 2 "--range needs a value" "$HOT" --sample 1 --summary --range
expect_error 2 "--range given twice" "$HOT" --sample 1 --range 0:10 --range 0:20 --summary
expect_error 2 "--list takes no other option" "$HOT" --list --range 0:1100

# --- Times -----------------------------------------------------------------------------------
# A heating to 900 degrees at 10 degrees a second and a cooling at 10 degrees a second, each data
# line followed by its time, now and then with a blank line between; and the same run without
# times, which every other column must match.
cp "$DATA/export_times.znk" "$WORK/timed.znk"
grep -v '^TEM' "$WORK/timed.znk" >"$WORK/untimed.znk"
"$EXPORT" "$WORK/untimed.znk" --sample 1 --csv "$WORK/untimed.csv" --summary >"$WORK/untimed.summary"
run "$WORK/timed.znk" --sample 1 --csv "$WORK/timed.csv" --summary
if [ "$rc" = 0 ] && [ "$(head -1 "$WORK/timed.csv")" = "i,T,Y,TD,YC,D1,D2,t" ] &&
  [ "$(cut -d, -f8 "$WORK/timed.csv" | tr '\n' ' ')" = \
  "t 0 5.000000000000001 10 15 20 25 30 35 40 45 50 55 60 65 70 75 80 87 94 101 108 115 122 129 136 " ] &&
  cmp -s <(cut -d, -f1-7 "$WORK/timed.csv") "$WORK/untimed.csv" &&
  [ "$(head -c -1 "$WORK/out" | tail -2 | tr '\n' ' ')" = "cooling.rate=10 t8/5=30" ] &&
  cmp -s <(head -n -2 "$WORK/out") "$WORK/untimed.summary" && [ ! -s "$WORK/err" ]; then
  pass "times: a last CSV column t as the file gives it, cooling.rate and t8/5, nothing else changed"
else
  fail "times: status $rc, $(head -3 "$WORK/timed.csv") $(cat "$WORK/out" "$WORK/err")"
fi
# Without a time for every point the sample has none: the outputs of the run without times.
grep -v '^TEM,122' "$WORK/timed.znk" >"$WORK/partial.znk"
run "$WORK/partial.znk" --sample 1 --csv "$WORK/partial.csv" --summary
if [ "$rc" = 0 ] && cmp -s "$WORK/partial.csv" "$WORK/untimed.csv" &&
  cmp -s "$WORK/out" "$WORK/untimed.summary"; then
  pass "times: partial times give the outputs of a run without times"
else
  fail "times: partial times: status $rc, $(head -2 "$WORK/partial.csv") $(cat "$WORK/out")"
fi
# A cooling that stops above 500 degrees has no t8/5.
head -n -9 "$WORK/timed.znk" >"$WORK/short.znk"
run "$WORK/short.znk" --sample 1 --summary
if [ "$rc" = 0 ] && grep -qx 'N=22' "$WORK/out" && ! grep -q 'cooling.rate\|t8/5' "$WORK/out"; then
  pass "times: no t8/5 for a cooling that ends above 500 degrees"
else
  fail "times: a cooling that ends above 500: status $rc, $(cat "$WORK/out")"
fi

# --- Notices ---------------------------------------------------------------------------------
# What the data file room has to say comes on standard error in the tool's own words.
awk 'BEGIN { printf "AMO,big,,0,0,n\r\n"; for (i = 1; i <= 1000; i++) printf "TXS,%d,1\r\n", i }' \
  >"$WORK/big.znk"
run "$WORK/big.znk" --sample 1 --summary
if [ "$rc" = 0 ] && grep -qx 'N=960' "$WORK/out" && [ "$(cat "$WORK/err")" = \
  "zornikat-export: notice: sample 1 (header on line 1 of $WORK/big.znk) has 1000 data lines; only the first 960 are loaded." ]; then
  pass "a block of 1000 data lines: 960 loaded, one notice in the tool's words"
else
  fail "a block of 1000 data lines: status $rc, $(cat "$WORK/out" "$WORK/err")"
fi

# --- Errors ----------------------------------------------------------------------------------
expect_error 1 "File not found" "$WORK/missing.znk" --sample 1 --summary
expect_error 1 "Path not found" "$WORK/no-such-dir/data.znk" --list
expect_error 1 "out of range" "$CURVE" --sample 0 --summary
expect_error 1 "out of range" "$CURVE" --sample 5 --csv "$WORK/x.csv"
expect_error 1 "out of range" "$CURVE" --sample -1 --summary
expect_error 1 "out of range" "$CURVE" --sample 99999999999999999999 --summary
expect_error 1 "out of range" "$WORK/empty.znk" --sample 1 --summary
# The count is said in words a user reads: one sample, two samples.
printf 'AMO,So,,0,0,n\r\nTXS,1,2\r\nFIM,0\r\n' >"$WORK/one.znk"
expect_error 1 "has 1 sample" "$WORK/one.znk" --sample 2 --summary
grep -q "has 1 sample$" "$WORK/err" || fail "one sample said as: $(cat "$WORK/err")"
expect_error 1 "has 3 samples" "$DATA/export_list.znk" --sample 4 --summary
expect_error 1 "$WORK/no-such-dir/x.png" "$CURVE" --sample 1 --png "$WORK/no-such-dir/x.png"
expect_error 1 "$WORK/no-such-dir/x.csv" "$CURVE" --sample 1 --csv "$WORK/no-such-dir/x.csv"
expect_error 1 "$WORK" "$CURVE" --sample 1 --csv "$WORK"
if [ -w /dev/full ]; then
  expect_error 1 "cannot write /dev/full" "$CURVE" --sample 1 --png /dev/full
  expect_error 1 "cannot write /dev/full" "$CURVE" --sample 1 --csv /dev/full
fi
# A full disk under standard output is an error, not a silent success.
if [ -w /dev/full ]; then
  for option in "--csv -" --summary; do
    # shellcheck disable=SC2086
    "$EXPORT" "$CURVE" --sample 1 $option >/dev/full 2>"$WORK/err"
    status=$?
    if [ "$status" = 1 ] && grep -q "standard output" "$WORK/err"; then
      pass "$option to a full device: status 1"
    else
      fail "$option to /dev/full: status $status, $(cat "$WORK/err")"
    fi
  done
fi
# Values too far apart to scale: the arithmetic's report, as one line naming the sample.
printf 'AMO,Grande,L,1,10,x\r\nTXS,10,3E38\r\nTXS,20,-3E38\r\nTXS,30,3E38\r\nFIM\r\n' >"$WORK/big.znk"
expect_error 1 "Overflow: sample 1 of" "$WORK/big.znk" --sample 1 --png "$WORK/big.png"
chmod 000 "$WORK/Mixed.ZnK"
if [ ! -r "$WORK/Mixed.ZnK" ]; then
  expect_error 1 "access" "$WORK/Mixed.ZnK" --list
fi
chmod 644 "$WORK/Mixed.ZnK"

expect_error 2 "usage: zornikat-export FILE --list"
expect_error 2 "usage:" --list
expect_error 2 "usage:" "$CURVE"
expect_error 2 "usage:" "$CURVE" --sample
expect_error 2 "usage:" "$CURVE" --sample 1
expect_error 2 "usage:" "$CURVE" --sample 1 --corrected --curvature
expect_error 2 "usage:" "$CURVE" --sample one --summary
expect_error 2 "usage:" "$CURVE" --sample 1.5 --summary
expect_error 2 "usage:" "$CURVE" --sample 1 --png
expect_error 2 "usage:" "$CURVE" --sample 1 --csv --summary
expect_error 2 "usage:" "$CURVE" --list --sample 1
expect_error 2 "usage:" "$CURVE" --list --summary
expect_error 2 "usage:" "$CURVE" --list --list
expect_error 2 "usage:" "$CURVE" --sample 1 --sample 2 --summary
expect_error 2 "usage:" "$CURVE" --sample 1 --summary --bogus
expect_error 2 "usage:" "$CURVE" "$CURVE" --list
expect_error 2 "usage:" "" --list
expect_error 2 "usage:" "$WORK/missing" --sample 1

run --help
if [ "$rc" = 0 ] && grep -q -- "--sample K" "$WORK/out" && grep -q -- "--range" "$WORK/out" &&
  [ ! -s "$WORK/err" ]; then
  pass "--help on stdout, status 0"
else
  fail "--help: status $rc"
fi

# Nothing here may have needed a display.
run "$CURVE" --sample 1 --curvature --png "$WORK/nodisplay.png"
if env -u DISPLAY -u WAYLAND_DISPLAY "$EXPORT" "$CURVE" --sample 1 --curvature \
  --png "$WORK/nodisplay2.png" 2>"$WORK/err" && cmp -s "$WORK/nodisplay.png" "$WORK/nodisplay2.png"; then
  pass "runs without a display, same picture every run"
else
  fail "without a display: $(cat "$WORK/err")"
fi

finish "all export CLI checks passed"
