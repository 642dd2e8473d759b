#!/usr/bin/env bash
# zornikat-plot as a user meets it: the curves of two runs read back from the PNG where they must
# be, in their colours, heating solid and cooling dashed; the SVG parsed as XML with its axis
# titles; the PDF's header; the CCT table against runs whose times are known; the measured CC
# records against their own raw times; every error as one line with its exit status; and a
# figure that replaces another only whole.
set -u
BUILD=$(cd "$1" && pwd)
SRC=$(cd "$2" && pwd)
PLOT=$BUILD/zornikat-plot
IMPORT=$BUILD/zornikat-import
PY=/usr/bin/python3
FIXTURES=$SRC/tests/plot_fixtures.py
REAL=${ZK_REAL_DATA:-$SRC/../shared/data/real}
PROGRAM=$PLOT
# shellcheck source=tools/cli_lib.sh
. "$SRC/tests/tools/cli_lib.sh"
require_built "$PLOT" "$IMPORT"

# Two runs with straight heating lines and cooling lines bent below them, all within 0 to 10000
# units, so that with --range 0:1000 the frame's corners are (0, 0) and (1000, 10000).
"$PY" - "$WORK/two.znk" <<'PY'
import math, sys
lines = []
for name, slope, lift in (("first", 10.0, 0.0), ("second", 7.0, 1500.0)):
    lines.append(f'AMO,"{name}","",10,600,""')
    for k in range(201):
        T = 5.0 * k
        lines.append(f"TXS,{T:.1f},{slope * T + lift:.3f}")
    for k in range(199, -1, -1):
        T = 5.0 * k
        bend = 2000.0 * math.sin(math.pi * T / 1000.0)
        lines.append(f"TXS,{T:.1f},{slope * T + lift - bend:.3f}")
with open(sys.argv[1], "w", newline="") as f:
    f.write("\r\n".join(lines + ["FIM"]) + "\r\n")
PY

run "$WORK/two.znk" -o "$WORK/two.png" --panel none --range 0:1000 --size 800x600
if [ "$rc" = 0 ] && [ ! -s "$WORK/err" ] && [ ! -s "$WORK/out" ]; then
  "$PY" - "$WORK/two.png" <<'PY' >"$WORK/check" 2>&1
import math, sys
from PIL import Image

im = Image.open(sys.argv[1]).convert("RGB")
w, h = im.size
px = im.load()
assert (w, h) == (800, 600), (w, h)


def grey(p):
    return p[0] == p[1] == p[2] and p[0] < 160


# The frame: the longest grey rows and columns.
rows = [y for y in range(h) if sum(grey(px[x, y]) for x in range(w)) > w / 2]
cols = [x for x in range(w) if sum(grey(px[x, y]) for y in range(h)) > h / 2]
top, bottom, left, right = rows[0], rows[-1], cols[0], cols[-1]


def near(p, c, tol=45):
    return all(abs(a - b) <= tol for a, b in zip(p, c))


BLUE, VERMILLION = (0x00, 0x72, 0xB2), (0xD5, 0x5E, 0x00)


def coloured(curve, colour, t_from, t_to):
    """The share of pixel columns whose curve point (or a pixel next to it) has the colour."""
    hits = total = 0
    for x in range(left + int((right - left) * t_from / 1000) + 1,
                   left + int((right - left) * t_to / 1000)):
        T = (x - left) / (right - left) * 1000
        y = bottom - curve(T) / 10000 * (bottom - top)
        total += 1
        hits += any(near(px[x, int(round(y)) + d], colour) for d in (-1, 0, 1))
    return hits / total


cases = [
    ("first heating", lambda T: 10 * T, BLUE, "solid"),
    ("first cooling", lambda T: 10 * T - 2000 * math.sin(math.pi * T / 1000), BLUE, "dashed"),
    ("second heating", lambda T: 7 * T + 1500, VERMILLION, "solid"),
    ("second cooling", lambda T: 7 * T + 1500 - 2000 * math.sin(math.pi * T / 1000), VERMILLION,
     "dashed"),
]
bad = []
for what, curve, colour, style in cases:
    share = coloured(curve, colour, 350, 950)
    other = coloured(curve, VERMILLION if colour == BLUE else BLUE, 350, 950)
    ok = share > 0.9 if style == "solid" else 0.35 < share < 0.85
    print(f"{what}: {share:.2f} of its columns in its colour ({style}), {other:.2f} in the other")
    if not ok or other > 0.1:
        bad.append(what)
sys.exit(1 if bad else 0)
PY
  verdict $? 0 "PNG: each run in its colour where its curves are, heating solid, cooling dashed"
  [ "$failures" = 0 ] || cat "$WORK/check"
else
  fail "two runs as PNG (status $rc): $(cat "$WORK/err")"
fi

# --- SVG, PDF and the other figures -------------------------------------------------------------
"$PY" "$FIXTURES" series "$WORK/series" --rates 0.3,1,3,10,30 --one series.znk
"$PY" "$FIXTURES" series "$WORK/series" --rates 0.3,1,3,10,30
"$PY" "$FIXTURES" series "$WORK/untimed" --rates 1,10 --one untimed.znk --no-times
SERIES=$WORK/series/series.znk

# svg_texts FILE WORD...: FILE parses as an SVG of the size asked for, and its title and
# description hold every WORD.
svg_texts() {
  local file=$1 size=$2
  shift 2
  "$PY" - "$file" "$size" "$@" <<'PY'
import sys
import xml.etree.ElementTree as ET

root = ET.parse(sys.argv[1]).getroot()
ns = "{http://www.w3.org/2000/svg}"
assert root.tag == ns + "svg", root.tag
w, h = sys.argv[2].split("x")
assert (root.get("width"), root.get("height")) == (w + "pt", h + "pt"), root.attrib
words = (root.findtext(ns + "title") or "") + "\n" + (root.findtext(ns + "desc") or "")
missing = [w for w in sys.argv[3:] if w not in words.split("\n") and w not in words]
drawn = len(root.findall(f".//{ns}path")) + len(root.findall(f".//{ns}use"))
if missing or drawn < 50:
    sys.exit(f"missing {missing}, {drawn} paths and glyphs; words: {words!r}")
PY
}

run "$SERIES:1,3" -o "$WORK/curves.svg" --events --size 720x800
svg_texts "$WORK/curves.svg" 720x800 "Temperature (°C)" "Dilatation ΔL/L₀ (10⁻⁶)" \
  "Expansion coefficient (10⁻⁶/K)" "rate 0.3" "rate 3" heating cooling "start (1 %)" "50 %" \
  "finish (99 %)" "fit window"
verdict $? "$rc" "SVG: XML with its axis titles, legend and size"

for panel in fraction:"Transformed fraction" d2:"d²(ΔL/L₀)/dT² (10⁻⁶/K²)" none:; do
  run "$SERIES" -o "$WORK/panel.svg" --panel "${panel%%:*}" --y percent --title "CC series"
  words=("Dilatation ΔL/L₀ (%)" "CC series")
  [ -n "${panel#*:}" ] && words+=("${panel#*:}")
  svg_texts "$WORK/panel.svg" 640x$([ "${panel%%:*}" = none ] && echo 480 || echo 720) \
    "${words[@]}"
  verdict $? "$rc" "--panel ${panel%%:*} --y percent --title: its axis titles"
done

run "$SERIES:2" -o "$WORK/time.svg" --x time --panel none
svg_texts "$WORK/time.svg" 640x480 "Time (s)" "Temperature (°C)" "temperature (right)"
verdict $? "$rc" "--x time: the temperature against a right-hand axis"

run "$SERIES:2" -o "$WORK/curves.pdf" --events
if [ "$rc" = 0 ] && [ "$(head -c 7 "$WORK/curves.pdf")" = "%PDF-1." ] &&
  tail -c 10 "$WORK/curves.pdf" | grep -q '%%EOF' && grep -aq DejaVuSans "$WORK/curves.pdf"; then
  pass "PDF: the header, the end and the font embedded"
else
  fail "PDF (status $rc): $(head -c 20 "$WORK/curves.pdf" | od -c | head -2)"
fi

# --- The CCT table against known times ----------------------------------------------------------
# Each run leaves its hold at 950 C and cools at exactly its rate: a temperature T is reached
# (950 - T) / rate after t0 = top, and (900 - T) / rate after t0 = 900.
check_cct() {
  local what=$1 csv=$2 ttop=$3
  "$PY" - "$csv" "$ttop" <<'PY'
import csv, sys

rows = list(csv.DictReader(open(sys.argv[1])))
ttop = float(sys.argv[2])
want = ["file", "number", "name", "rate", "t8_5", "start", "start.t", "mid", "mid.t", "finish",
        "finish.t", "status"]
assert list(rows[0].keys()) == want, list(rows[0].keys())
assert len(rows) == 5, len(rows)
bad = []
for row in rows:
    rate = float(row["name"].split()[1])
    if abs(float(row["rate"]) - rate) > 0.001 * rate + 0.0005:
        bad.append(f"{row['name']} rate {row['rate']}")
    if abs(float(row["t8_5"]) - 300 / rate) > 0.051:
        bad.append(f"{row['name']} t8_5 {row['t8_5']}")
    for event in ("start", "mid", "finish"):
        T, t = float(row[event]), float(row[event + ".t"])
        # Temperatures and times are given to 0.1: the time of a temperature is known to
        # 0.05 / rate, plus its own rounding.
        if abs(t - (ttop - T) / rate) > 0.051 / rate + 0.051:
            bad.append(f"{row['name']} {event} {T} at {t}, want {(ttop - T) / rate:.2f}")
    if row["status"] != "ok":
        bad.append(f"{row['name']} status {row['status']}")
    for cell in ("start", "start.t", "mid.t", "finish", "t8_5"):
        if row[cell].split(".")[-1].__len__() != 1:
            bad.append(f"{row['name']} {cell}={row[cell]} not one decimal")
if bad:
    sys.exit("; ".join(bad))
PY
  verdict $? "$rc" "$what"
}

run --cct "$SERIES" -o "$WORK/cct.svg" --csv "$WORK/cct.csv"
check_cct "--cct: rate, t8/5 and the times from the top of five runs of known rates" \
  "$WORK/cct.csv" 950
svg_texts "$WORK/cct.svg" 640x520 "Temperature (°C)" "Time from the start of cooling (s)" \
  "0.3 °C/s" "1 °C/s" "3 °C/s" "10 °C/s" "30 °C/s" "start (1 %)" "50 %" "finish (99 %)"
verdict $? "$rc" "--cct: the diagram's axis titles, rates and lines"

run --cct "$WORK"/series/rate-*.znk -o "$WORK/cct.png" --csv - --t0 900 --levels 0.05:0.95
cp "$WORK/out" "$WORK/cct900.csv"
: >"$WORK/out"
check_cct "--cct of five files, --t0 900, --levels, the table on standard output" \
  "$WORK/cct900.csv" 900

# The times are read alike from a file whose lines end in line feeds alone, and one data line
# without its time leaves the sample without times.
tr -d '\r' <"$SERIES" >"$WORK/lf.znk"
run --cct "$WORK/lf.znk" -o "$WORK/lf.svg" --csv "$WORK/lf.csv"
if [ "$rc" = 0 ] && diff <(cut -d, -f2- "$WORK/cct.csv") <(cut -d, -f2- "$WORK/lf.csv") >/dev/null; then
  pass "--cct: the same table from a file of line feeds"
else
  fail "--cct on a file of line feeds (status $rc): $(cat "$WORK/err")"
fi
awk 'BEGIN { RS = "\r\n"; ORS = "\r\n" } /^TEM/ && ++n == 300 { next } { print }' "$SERIES" \
  >"$WORK/gap.znk"
expect_error 1 "sample 1 of $WORK/gap.znk has no times" --cct "$WORK/gap.znk" -o "$WORK/x.png"

# A run without a transformation is drawn without points and named; one without times stops.
"$PY" - "$WORK/plain.znk" <<'PY'
import sys
lines = ['AMO,"plain","",10,600,""']
for k in range(100):
    lines += [f"TXS,{20 + 9.3 * k:.2f},{15 * 9.3 * k:.2f}", f"TEM,{k * 0.93!r}"]
for k in range(1, 100):
    T = 941 - 9.3 * k
    lines += [f"TXS,{T:.2f},{15 * (T - 20):.2f}", f"TEM,{93 + k * 4.65!r}"]
# A heating alone has no cooling to draw.
lines.append('AMO,"heat","",10,600,""')
for k in range(100):
    lines += [f"TXS,{20 + 9.3 * k:.2f},{15 * 9.3 * k:.2f}", f"TEM,{k * 0.93!r}"]
open(sys.argv[1], "w").write("\r\n".join(lines) + "\r\n")
PY
run --cct "$SERIES:2" "$WORK/plain.znk" -o "$WORK/mixed.svg" --csv "$WORK/mixed.csv"
if [ "$rc" = 0 ] && [ "$(wc -l <"$WORK/err")" = 2 ] &&
  grep -q "^zornikat-plot: notice: sample 1 of .*plain.znk (plain): cooling status none, drawn without its points$" "$WORK/err" &&
  grep -q "^zornikat-plot: notice: sample 2 of .*plain.znk (heat) has no cooling branch; left out$" "$WORK/err" &&
  [ "$(wc -l <"$WORK/mixed.csv")" = 4 ] &&
  grep -q ",plain,2.000,150.0,,,,,,,none$" "$WORK/mixed.csv" &&
  grep -q "plain.znk,2,heat,,,,,,,,,$" "$WORK/mixed.csv"; then
  pass "--cct: a run without a transformation drawn without points, a heating left out, both named and in the table"
else
  fail "--cct with a plain run (status $rc): $(cat "$WORK/err" "$WORK/mixed.csv")"
fi

# --- Errors --------------------------------------------------------------------------------------
UNTIMED=$WORK/untimed/untimed.znk
expect_error 1 "File not found: $WORK/nothere.ZNK" "$WORK/nothere" -o "$WORK/x.png"
expect_error 1 "sample 7 out of range: $SERIES has 5 samples" "$SERIES:1,7" -o "$WORK/x.png"
expect_error 1 "sample 1 of $UNTIMED has no times" --cct "$UNTIMED" -o "$WORK/x.png"
expect_error 1 "has no times for --x time" "$UNTIMED" -o "$WORK/x.png" --x time
expect_error 1 "unknown extension .gif" "$SERIES" -o "$WORK/x.gif"
expect_error 1 "no extension" "$SERIES" -o "$WORK/figure"
expect_error 1 "cannot write $WORK/no/x.png: No such file or directory" "$SERIES" -o "$WORK/no/x.png"
expect_error 1 "$WORK is a folder" "$SERIES" -o "$WORK"
expect_error 1 "--range 900:100: the first number must be below the second" "$SERIES" \
  -o "$WORK/x.png" --range 900:100
expect_error 1 "--levels 0.6:0.9: the levels must lie" "$SERIES" -o "$WORK/x.png" --events \
  --levels 0.6:0.9
expect_error 1 "does not cool through 2000.0 °C" --cct "$SERIES:1" -o "$WORK/x.png" --t0 2000
ZORNIKAT_PLOT_FONT=$WORK/nofont.ttf expect_error 1 "cannot read the font $WORK/nofont.ttf" \
  "$SERIES" -o "$WORK/x.png"
printf 'no font' >"$WORK/bad.ttf"
ZORNIKAT_PLOT_FONT=$WORK/bad.ttf expect_error 1 "the font $WORK/bad.ttf is no TrueType" "$SERIES" \
  -o "$WORK/x.png"
expect_error 2 "--output is required" "$SERIES"
expect_error 2 "INPUT is required" -o "$WORK/x.png"
expect_error 2 "--size needs WxH" "$SERIES" -o "$WORK/x.png" --size 800
expect_error 2 "--size 50x50: each side from 100 to 8000" "$SERIES" -o "$WORK/x.png" --size 50x50
expect_error 2 "--range needs TMIN:TMAX" "$SERIES" -o "$WORK/x.png" --range 100
expect_error 2 "--csv needs --cct" "$SERIES" -o "$WORK/x.png" --csv "$WORK/x.csv"
expect_error 2 "--t0 needs --cct" "$SERIES" -o "$WORK/x.png" --t0 900
expect_error 2 "--events belongs to the curves" --cct "$SERIES" -o "$WORK/x.png" --events
expect_error 2 "--t0 needs top or a temperature" --cct "$SERIES" -o "$WORK/x.png" --t0 hot
expect_error 2 "--levels, --fit-low and --fit-high need" "$SERIES" -o "$WORK/x.png" \
  --levels 0.1:0.9
expect_error 2 "--range is a span of temperature" "$SERIES" -o "$WORK/x.png" --x time \
  --range 0:100
expect_error 2 "sample numbers after the colon" "$SERIES:" -o "$WORK/x.png"
expect_error 2 "an empty sample number" "$SERIES:1,,2" -o "$WORK/x.png"
expect_error 2 "not in {alpha,fraction,d2,none}" "$SERIES" -o "$WORK/x.png" --panel beta

# --- Written whole or not at all -----------------------------------------------------------------
run "$SERIES:1" -o "$WORK/keep.png"
cp "$WORK/keep.png" "$WORK/before.png"
run "$SERIES:1,9" -o "$WORK/keep.png"
run "$SERIES:2" -o "$WORK/KEEP.PNG" --panel none
leftovers=$(find "$WORK" -maxdepth 1 -name '.*' -type f | wc -l)
if cmp -s "$WORK/keep.png" "$WORK/before.png" && [ "$rc" = 0 ] && [ "$leftovers" = 0 ] &&
  [ -s "$WORK/KEEP.PNG" ]; then
  pass "a failed run leaves the figure as it was; no temporary file is left; .PNG is a PNG"
else
  fail "writing through a rename (status $rc, $leftovers temporary files left)"
fi

# --- The measured CC records --------------------------------------------------------------------
# Their times at the start and finish of each transformation, against the raw record's own time
# at the same temperature on the cooling (its first crossing after the hold), both from the
# crossing of 900 C. Until zornikat-import keeps the times, plot_fixtures.py gives the data file
# with times; the import's own file is taken once it has them.
if [ -d "$REAL" ]; then
  mkdir -p "$WORK/real"
  inputs=()
  for rate in 1 3 5 10 25; do
    raw=$REAL/ma-steel-cc$rate.csv
    out=$WORK/real/cc$rate.znk
    "$IMPORT" "$raw" --unit um --length 10 -o "$out" 2>/dev/null
    if ! grep -q '^TEM,' "$out"; then
      rm -f "$out"
      "$PY" "$FIXTURES" record "$raw" "$out"
    fi
    inputs+=("$out")
  done
  run --cct "${inputs[@]}" -o "$WORK/real/cct.png" --csv "$WORK/real/cct.csv" --t0 900
  "$PY" - "$WORK/real/cct.csv" "$REAL" <<'PY' >"$WORK/check" 2>&1
import csv, os, sys

bad = []
rows = list(csv.DictReader(open(sys.argv[1])))
assert len(rows) == 5, rows
for row in rows:
    rate = os.path.basename(row["file"])[2:-4]
    t, T = [], []
    for line in open(os.path.join(sys.argv[2], f"ma-steel-cc{rate}.csv")):
        try:
            a, b = (float(v) for v in line.split(",")[:2])
        except ValueError:
            continue
        t.append(a)
        T.append(b)
    after = max(k for k, v in enumerate(T) if v >= max(T) - 2)

    def at(temp):
        for j in range(after, len(T) - 1):
            if min(T[j], T[j + 1]) <= temp <= max(T[j], T[j + 1]):
                if T[j] == T[j + 1]:
                    return t[j]
                return t[j] + (temp - T[j]) / (T[j + 1] - T[j]) * (t[j + 1] - t[j])

    t900 = at(900)
    for event in ("start", "finish"):
        want = at(float(row[event])) - t900
        got = float(row[event + ".t"])
        print(f"CC{rate} {event} {row[event]} C: {got} s, raw {want:.2f} s")
        if abs(got - want) > 0.2:
            bad.append(f"CC{rate} {event}")
    if row["status"] != "ok":
        bad.append(f"CC{rate} status {row['status']}")
sys.exit(1 if bad else 0)
PY
  verdict $? "$rc" "the five CC records: start and finish within 0.2 s of the raw record's times"
  [ "$failures" = 0 ] || cat "$WORK/check" "$WORK/err"
  run "${inputs[@]}" -o "$WORK/real/five.svg" --events
  svg_texts "$WORK/real/five.svg" 640x720 ma-steel-cc1 ma-steel-cc25 "start (1 %)"
  verdict $? "$rc" "the five CC records in one frame with --events"
else
  echo "skipped: the measured records ($REAL is not there)"
fi

finish
