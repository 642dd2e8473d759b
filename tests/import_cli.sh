#!/usr/bin/env bash
# zornikat-import as a user meets it: the built binary on small instrument files and on the real
# records beside the repository, its data files read back with zornikat-export, its standard
# error and its exit status.
set -u
BUILD=$(cd "$1" && pwd)
SRC=$(cd "$2" && pwd)
IMPORT=$BUILD/zornikat-import
EXPORT=$BUILD/zornikat-export
DATA=$SRC/tests/data/import
REAL=$SRC/../shared/data/real
PROGRAM=$IMPORT
# shellcheck source=tools/cli_lib.sh
. "$SRC/tests/tools/cli_lib.sh"
require_built "$IMPORT" "$EXPORT"

# The sample lines of standard error (notices apart).
sample_lines() { grep -v '^zornikat-import: notice: ' "$WORK/err"; }

# expect_samples WHAT COUNT OUT ARGS...: status 0, COUNT samples in OUT, one stderr line each.
expect_samples() {
  local what=$1 count=$2 out=$3
  shift 3
  rm -f "$out"
  run "$@" -o "$out"
  local listed lines
  listed=$("$EXPORT" "$out" --list 2>/dev/null | wc -l)
  lines=$(sample_lines | grep -c ' points in, .* out, .* to .* °C, .* °C/min$')
  if [ "$rc" != 0 ]; then
    fail "$what: status $rc ($(head -c 300 "$WORK/err"))"
  elif [ "$listed" != "$count" ] || [ "$lines" != "$count" ] || [ "$(sample_lines | wc -l)" != "$count" ]; then
    fail "$what: $listed samples listed, $lines sample lines on stderr, $count wanted: $(cat "$WORK/err")"
  else
    pass "$what: $count samples ($(sample_lines | tr '\n' ';'))"
  fi
}

# expect_error STATUS TEXT OUT ARGS...: the status, one line on stderr holding TEXT, nothing on
# stdout, OUT as it was before (absent, or the same bytes), no temporary file left beside it.
expect_error() {
  local status=$1 text=$2 out=$3
  shift 3
  local before="$WORK/before.bytes" had=0
  if [ -e "$out" ]; then
    cp "$out" "$before"
    had=1
  fi
  local dir
  dir=$(dirname "$out")
  local entries
  entries=$(ls -A "$dir" 2>/dev/null | wc -l)
  run "$@"
  local what="zornikat-import ${*#"$SRC/"} -> $status"
  if ! check_error "$what" "$status" "$text"; then
    :
  elif [ "$had" = 0 ] && [ -e "$out" ]; then
    fail "$what: wrote $out"
  elif [ "$had" = 1 ] && ! cmp -s "$before" "$out"; then
    fail "$what: changed $out"
  elif [ "$(ls -A "$dir" 2>/dev/null | wc -l)" != "$entries" ]; then
    fail "$what: left a file behind in $dir: $(ls -A "$dir")"
  else
    pass "$what ($(cat "$WORK/err"))"
  fi
}

# i,T,Y of sample K of a data file.
points() { "$EXPORT" "$1" --sample "$2" --csv - 2>/dev/null | cut -d, -f1-3 | tail -n +2; }

# --- The layout rules, on small files ------------------------------------------------------
mkdir -p "$WORK/o"
O=$WORK/o/out.znk

expect_samples "titles say it all (UTF-8, LF, %)" 1 "$O" "$DATA/titled.csv"
if grep -q '^zornikat-import: notice: .*titled.csv: 2 isothermal holds left out' "$WORK/err" &&
  grep -q '^titled: .* 60 °C/min$' "$WORK/err"; then
  pass "titled.csv: the dwell and the top hold left out, the heating rate from the time column"
else
  fail "titled.csv: $(cat "$WORK/err")"
fi
# 12E-6 per kelvin from 25 °C: the change in % became units of 1E-6.
points "$O" 1 | awk -F, '
  { n++; d = $3 - 12 * ($2 - 25); if (d < 0) d = -d; if (d > worst) worst = d
    if ($2 > top) top = $2; if (n == 1) first = $2 }
  END { if (n < 400 || worst > 0.5 || top > 400.5 || first < 25.5) {
          printf "n=%d worst=%g top=%g first=%g\n", n, worst, top, first; exit 1 } }' &&
  pass "titled.csv: points on 12E-6 per kelvin, the holds gone" ||
  fail "titled.csv: points off the line or holds left in"

expect_samples "Latin-1, CR, semicolons, decimal commas: two cycles" 2 "$O" "$DATA/cycles.txt" \
  --length 10
if "$EXPORT" "$O" --list | cut -f3 | tr '\n' ' ' | grep -qx 'cycles-1 cycles-2 '; then
  pass "cycles.txt: names from the file name, numbered"
else
  fail "cycles.txt: names $("$EXPORT" "$O" --list | cut -f3 | tr '\n' ' ')"
fi
expect_samples "--split branch: each heating and each cooling" 4 "$O" "$DATA/cycles.txt" \
  --length 10 --split branch
expect_samples "--split none: the record as one sample" 1 "$O" "$DATA/cycles.txt" --length 10 \
  --split none
expect_samples "a record that starts with cooling: the cooling, then a cycle" 2 "$O" \
  "$DATA/cooling-first.csv" --unit um --length 10
expect_samples "recalescence on slow cooling starts no sample" 1 "$O" "$DATA/recalescence.csv" \
  --unit um --length 10

# Name, note, points and the header fields as the viewer reads them.
expect_samples "--name, --note, --points" 1 "$O" "$DATA/titled.csv" --name "Aço 1020 “x”" \
  --note T6 --points 100
# The data file holds names in code page 437; the export writes them in UTF-8.
if [ "$(head -c 200 "$O" | grep -c "$(printf 'A\x87o 1020 ?x?')")" != 1 ]; then
  fail "the name is not held in code page 437: $(head -c 80 "$O" | od -c | head -3)"
fi
summary=$("$EXPORT" "$O" --sample 1 --summary)
n=$(echo "$summary" | sed -n 's/^N=//p')
if echo "$summary" | grep -qx 'name=Aço 1020 ?x?' && echo "$summary" | grep -qx 'note=T6' &&
  echo "$summary" | grep -qx 'rate=60' && [ "$n" -le 100 ] && [ "$n" -ge 90 ]; then
  pass "header: name in code page 437 (ç kept, curly quotes as ?), note, rate; $n points"
else
  fail "header: $summary"
fi
if grep -q '^zornikat-import: notice: the name Aço 1020 ?x? has 12 characters' "$WORK/err"; then
  pass "a notice for a name longer than a list column"
else
  fail "no notice for the long name: $(cat "$WORK/err")"
fi

expect_samples "a name cut to 20 characters, its number kept" 2 "$O" "$DATA/cycles.txt" \
  --length 10 --name "a very long sample name indeed"
if [ "$("$EXPORT" "$O" --list | cut -f3 | tr '\n' '|')" = "a very long sample-1|a very long sample-2|" ] &&
  grep -q 'notice: the name a very long sample-2 has 20 characters; .* (cut from 32, ' "$WORK/err"; then
  pass "long names cut with their number kept, and said so"
else
  fail "long names: $("$EXPORT" "$O" --list) $(cat "$WORK/err")"
fi

# --- --append keeps every old byte -----------------------------------------------------------
A=$WORK/o/all.znk
cp "$DATA/existing.znk" "$A"
old_size=$(stat -c %s "$A")
run "$DATA/cycles.txt" --length 10 -o "$A" --append
if [ "$rc" = 0 ] && cmp -s -n "$old_size" "$DATA/existing.znk" "$A" &&
  [ "$(tail -c +$((old_size + 1)) "$A" | head -c 5)" = $'\r\nAMO' ] &&
  [ "$("$EXPORT" "$A" --list | wc -l)" = 3 ]; then
  pass "--append: old bytes unchanged, CR LF after the old last line, 1 + 2 samples"
else
  fail "--append: status $rc, $(cat "$WORK/err")"
fi
size=$(stat -c %s "$A")
cp "$A" "$WORK/all.before"
run "$DATA/titled.csv" -o "$A" --append
if [ "$rc" = 0 ] && cmp -s -n "$size" "$WORK/all.before" "$A" &&
  [ "$(tail -c +$((size + 1)) "$A" | head -c 3)" = "AMO" ] &&
  [ "$("$EXPORT" "$A" --list | cut -f3 | tr '\n' ' ')" = 'Aço 1020 cycles-1 cycles-2 titled ' ]; then
  pass "--append again: nothing inserted after a proper line end, 4 samples"
else
  fail "--append again: status $rc, $("$EXPORT" "$A" --list)"
fi
# An OUT that does not exist yet is created by --append.
rm -f "$WORK/o/new.znk"
run "$DATA/titled.csv" -o "$WORK/o/new.znk" --append
[ "$rc" = 0 ] && [ "$("$EXPORT" "$WORK/o/new.znk" --list | wc -l)" = 1 ] &&
  pass "--append creates a missing OUT" || fail "--append on a missing OUT: $(cat "$WORK/err")"
# Line feeds alone in an OUT of carriage returns: the viewer's index says so once, in the tool's
# words, naming OUT and not the temporary file that took its place.
L=$WORK/o/lone.znk
printf 'AMO,"a","",0,0,""\r\nTXS,1,2\nTXS,3,4\r\nFIM,1\r\n' >"$L"
run "$DATA/titled.csv" -o "$L" --append
notice="zornikat-import: notice: $L ends its lines with carriage returns but also holds line feeds alone;"
if [ "$rc" = 0 ] && [ "$(grep -c 'line feeds alone' "$WORK/err")" = 1 ] &&
  [ "$(grep -F -c "$notice" "$WORK/err")" = 1 ] && ! grep -q 'ZORNIKAT' "$WORK/err"; then
  pass "--append onto line feeds alone: one notice in the tool's words, naming OUT"
else
  fail "--append onto line feeds alone: status $rc, $(cat "$WORK/err")"
fi

# --- Errors: exit 1, one line, nothing written ----------------------------------------------
E=$WORK/o/err.znk
rm -f "$E"
expect_error 1 "cannot read $WORK/missing.csv: No such file or directory" "$E" \
  "$WORK/missing.csv" -o "$E"
expect_error 1 "no data line" "$E" "$DATA/words.txt" -o "$E"
expect_error 1 "the data has 4 columns and no title row; give the columns by number" "$E" \
  "$DATA/four-columns.txt" -o "$E"
expect_error 1 "no heating or cooling, a hold only" "$E" "$DATA/hold-only.csv" -o "$E" \
  --unit um --length 10
expect_error 1 "unknown unit 'furlong'" "$E" "$DATA/cycles.txt" -o "$E" --unit furlong
expect_error 1 "no title tells the unit of the change column (column 3); give --unit" "$E" \
  "$DATA/recalescence.csv" -o "$E"
expect_error 1 "the change is in um, so it needs the sample length: give --length MM" "$E" \
  "$DATA/cycles.txt" -o "$E"
expect_error 1 "line 27: '145,1,2,3' is not a data line" "$E" "$DATA/broken-line.csv" -o "$E" \
  --length 10
expect_error 1 "--temperature Zeit: no column has this title" "$E" "$DATA/titled.csv" -o "$E" \
  --temperature Zeit
# The second input fails: the first one's samples are not written either.
expect_error 1 "words.txt: no data line" "$E" "$DATA/titled.csv" "$DATA/words.txt" -o "$E"
expect_error 1 "exists; give --append" "$A" "$DATA/titled.csv" -o "$A"
expect_error 1 "cannot write $WORK/nowhere/x.znk" "$WORK/nowhere/x.znk" "$DATA/titled.csv" \
  -o "$WORK/nowhere/x.znk"
printf 'AMO,"a","",0,0,""\r\nTXS,1,2\r\nFIM,1\r\n\x1a' >"$WORK/o/ctrlz.znk"
expect_error 1 "holds an end-of-file mark (Ctrl-Z) at byte 36" "$WORK/o/ctrlz.znk" \
  "$DATA/titled.csv" -o "$WORK/o/ctrlz.znk" --append
awk 'BEGIN { for (i = 1; i <= 959; i++) printf "AMO,\"s%d\",\"\",0,0,\"\"\r\nTXS,1,2\r\nFIM,%d\r\n", i, i }' \
  >"$WORK/o/full.znk"
expect_error 1 "would hold 961 samples, more than the 960" "$WORK/o/full.znk" \
  "$DATA/cycles.txt" --length 10 -o "$WORK/o/full.znk" --append

# --- The command line ------------------------------------------------------------------------
expect_error 2 "INPUT is required" "$E"
expect_error 2 "--output is required" "$E" "$DATA/titled.csv"
expect_error 2 "--split: foo not in {cycle,branch,none}" "$E" "$DATA/titled.csv" -o "$E" \
  --split foo
expect_error 2 "--points: Value 5 not in range 10 to 960" "$E" "$DATA/titled.csv" -o "$E" \
  --points 5
expect_error 2 "--length: '0' is not a positive number of millimetres" "$E" "$DATA/titled.csv" \
  -o "$E" --length 0
expect_error 2 "not expected: --bogus" "$E" "$DATA/titled.csv" -o "$E" --bogus
"$IMPORT" --help >"$WORK/help" 2>&1
rc=$?
missing=""
for option in --output --append --temperature --change --time --unit --length --split --points \
  --name --note; do
  # A description too long for the option's line starts on the next one.
  grep -E -A1 -- "^ +(-o,)?$option[ ,]" "$WORK/help" | grep -q 'e\.g\. ' || missing="$missing $option"
done
if [ "$rc" = 0 ] && [ -z "$missing" ] && grep -q '^Examples:' "$WORK/help"; then
  pass "--help: every option with an example"
else
  fail "--help: status $rc, options without an example:$missing"
fi

# --- The real records ------------------------------------------------------------------------
# Each with the options it needs; read back, its samples, points and temperature range, and the
# mean expansion coefficient over a range against a straight-line fit of the raw record.
#   file | options | samples | points | branch and range of the coefficient
real_cases=(
  "zry4-heating.asc|--time 2 --temperature 3 --change 4 --unit percent|1|617|heating 650 800"
  "zry4-cooling.asc|--time 2 --temperature 3 --change 4 --unit percent|1|960|cooling 100 300"
  "sa540-820-0.1.asc|--temperature 2 --change 3 --unit um --length 10|1|960|heating 100 300"
  "ma-steel-cc1.csv|--unit um --length 10|1|-960|cooling 100 300"
  "ma-steel-cc10.csv|--unit um --length 10|1|-960|cooling 100 300"
)
if [ ! -d "$REAL" ]; then
  echo "skipped: the real records are not there ($REAL); the small files above were checked"
else
  for case in "${real_cases[@]}"; do
    IFS='|' read -r file options samples want_points coefficient <<<"$case"
    out="$WORK/o/${file%.*}.znk"
    # shellcheck disable=SC2086
    expect_samples "$file $options" "$samples" "$out" "$REAL/$file" $options
    points "$out" 1 >"$WORK/points.csv"
    python3 - "$REAL/$file" "$options" "$WORK/points.csv" "$want_points" $coefficient <<'EOF'
import re
import sys

path, options, points, want, branch, lo, hi = sys.argv[1:8]
lo, hi, want = float(lo), float(hi), int(want)
opts = options.split()
def opt(name, default=None):
    return opts[opts.index(name) + 1] if name in opts else default

# The raw record, read here on its own: every line of numbers only, decimal commas allowed.
rows = []
for line in open(path, encoding="latin-1"):
    fields = [f for f in re.split(r"[,\s]+" if path.endswith(".csv") else r"\s+", line.strip()) if f]
    try:
        rows.append([float(f.replace(",", ".")) for f in fields])
    except ValueError:
        pass
rows = [r for r in rows if len(r) == len(rows[-1])]
t_col = int(opt("--temperature", 2)) - 1
c_col = int(opt("--change", 3)) - 1
scale = {"percent": 1e4, "um": 1e3 / float(opt("--length", 1))}[opt("--unit")]
raw = [(r[t_col], r[c_col] * scale) for r in rows]
out = [tuple(map(float, l.split(",")[1:3])) for l in open(points)]

def slope(pairs):
    n = len(pairs)
    mx = sum(p[0] for p in pairs) / n
    my = sum(p[1] for p in pairs) / n
    return sum((x - mx) * (y - my) for x, y in pairs) / sum((x - mx) ** 2 for x, _ in pairs)

def side(pairs):
    top = max(range(len(pairs)), key=lambda i: pairs[i][0])
    part = pairs[:top + 1] if branch == "heating" else pairs[top + 1:]
    return [p for p in part if lo <= p[0] <= hi]

problems = []
if (want > 0 and len(out) != want) or (want < 0 and not 0.8 * -want <= len(out) <= -want):
    problems.append(f"{len(out)} points, wanted {'at most ' if want < 0 else ''}{abs(want)}")
raw_t = [p[0] for p in raw]
out_t = [p[0] for p in out]
# The holds are left out, so the range may shrink at either end by a step or two of the ramp
# that led there, never grow.
if not (max(raw_t) - 5 <= max(out_t) <= max(raw_t) + 1e-3):
    problems.append(f"highest {max(out_t):.2f}, raw {max(raw_t):.2f}")
if not (min(raw_t) - 1e-3 <= min(out_t) <= min(raw_t) + 3):
    problems.append(f"lowest {min(out_t):.2f}, raw {min(raw_t):.2f}")
a_raw, a_out = slope(side(raw)), slope(side(out))
if abs(a_out / a_raw - 1) > 0.01:
    problems.append(f"coefficient {a_out:.4f} against raw {a_raw:.4f}")
print(f"{len(out)} points, {min(out_t):.1f} to {max(out_t):.1f} °C, mean coefficient "
      f"{branch} {lo:g}-{hi:g} °C {a_out:.3f}E-6/K (raw {a_raw:.3f}, "
      f"{100 * (a_out / a_raw - 1):+.2f}%)" + ("; " + "; ".join(problems) if problems else ""))
sys.exit(1 if problems else 0)
EOF
    [ $? = 0 ] && pass "$file read back" || fail "$file read back"
  done
fi

finish "all import CLI checks passed"
