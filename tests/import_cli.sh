#!/usr/bin/env bash
# zornikat-import as a user meets it: the built binary on small instrument files and on the real
# records beside the repository, its data files read back with zornikat-export, its standard
# error and its exit status, the times kept with the points, and the output file kept safe.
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
PY=/usr/bin/python3

# The sample lines of standard error (notices apart).
sample_lines() { grep -v '^zornikat-import: notice: ' "$WORK/err"; }
# A rate when the input has time, "no time" when it has none.
SAMPLE_LINE=' points in, .* out, .* to .* °C, (.* °C/min|no time), branch(es)? [0-9]'

# expect_samples WHAT COUNT OUT ARGS...: status 0, COUNT samples in OUT, one stderr line each.
expect_samples() {
  local what=$1 count=$2 out=$3
  shift 3
  rm -f "$out"
  run "$@" -o "$out"
  local listed lines
  listed=$("$EXPORT" "$out" --list 2>/dev/null | wc -l)
  lines=$(sample_lines | grep -Ec "$SAMPLE_LINE")
  if [ "$rc" != 0 ]; then
    fail "$what: status $rc ($(head -c 300 "$WORK/err"))"
  elif [ "$listed" != "$count" ] || [ "$lines" != "$count" ] || [ "$(sample_lines | wc -l)" != "$count" ]; then
    fail "$what: $listed samples listed, $lines sample lines on stderr, $count wanted: $(cat "$WORK/err")"
  else
    pass "$what: $count samples ($(sample_lines | tr '\n' ';'))"
  fi
}

# expect_notice WHAT TEXT: the last run's standard error holds a notice with TEXT.
expect_notice() {
  if grep -q "^zornikat-import: notice: .*$2" "$WORK/err"; then
    pass "$1"
  else
    fail "$1: no notice '$2': $(cat "$WORK/err")"
  fi
}

# expect_error STATUS TEXT OUT ARGS...: the status, one line on stderr holding TEXT, nothing on
# stdout, OUT as it was before (absent, or the same bytes), no temporary file left beside it.
expect_error() {
  local status=$1 text=$2 out=$3
  shift 3
  local before="$WORK/before.bytes" had=0
  if [ -f "$out" ]; then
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
  elif [ "$had" = 0 ] && [ -f "$out" ]; then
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

# slope_check WHAT FILE K LO HI WANT: the mean coefficient of sample K's points between LO and HI
# degrees (a straight-line fit of Y over T) is WANT within 1%.
slope_check() {
  local what=$1 file=$2 k=$3 lo=$4 hi=$5 want=$6
  points "$file" "$k" | awk -F, -v lo="$lo" -v hi="$hi" -v want="$want" '
    $2 >= lo && $2 <= hi { n++; sx += $2; sy += $3; sxx += $2 * $2; sxy += $2 * $3 }
    END { if (n < 5) { print "only " n " points"; exit 1 }
          a = (n * sxy - sx * sy) / (n * sxx - sx * sx)
          printf "%.4f", a; if (a < 0.99 * want || a > 1.01 * want) exit 1 }' >"$WORK/slope"
  if [ $? = 0 ]; then
    pass "$what: coefficient $(cat "$WORK/slope")E-6/K (wanted $want)"
  else
    fail "$what: coefficient $(cat "$WORK/slope"), wanted $want"
  fi
}

mkdir -p "$WORK/o"
O=$WORK/o/out.znk
E=$WORK/o/err.znk

# --- The layout rules, on small files ------------------------------------------------------
expect_samples "titles say it all (UTF-8, LF, %)" 1 "$O" "$DATA/titled.csv"
if grep -q '^zornikat-import: notice: .*titled.csv: 2 isothermal holds left out' "$WORK/err" &&
  grep -q '^titled: .* 60 °C/min, branches 1 (heating) and 2 (cooling)$' "$WORK/err"; then
  pass "titled.csv: the dwell and the top hold left out, the heating rate from the time column"
else
  fail "titled.csv: $(cat "$WORK/err")"
fi
# 12E-6 per kelvin from 25 °C: the change in % became units of 1E-6.
points "$O" 1 | awk -F, '
  { n++; d = $3 - 12 * ($2 - 25); if (d < 0) d = -d; if (d > worst) worst = d
    if ($2 > top) top = $2; if (n == 1) first = $2 }
  END { if (n < 400 || worst > 0.5 || top > 399.6 || first < 25.5) {
          printf "n=%d worst=%g top=%g first=%g\n", n, worst, top, first; exit 1 } }' &&
  pass "titled.csv: points on 12E-6 per kelvin, the holds gone with their settling" ||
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
expect_notice "a notice for a name longer than a list column" \
  'the name Aço 1020 ?x? has 12 characters'

expect_samples "a name cut to 20 characters, its number kept" 2 "$O" "$DATA/cycles.txt" \
  --length 10 --name "a very long sample name indeed"
if [ "$("$EXPORT" "$O" --list | cut -f3 | tr '\n' '|')" = "a very long sample-1|a very long sample-2|" ] &&
  grep -q 'notice: the name a very long sample-2 has 20 characters; .* (cut from 32, ' "$WORK/err"; then
  pass "long names cut with their number kept, and said so"
else
  fail "long names: $("$EXPORT" "$O" --list) $(cat "$WORK/err")"
fi

# --- What the file says, read without options ---------------------------------------------
# The quench dilatometer: names parted by ' - ' and ' / ', a units row of four fields over five
# columns, Latin-1; the temperature is the measured one, not the nominal one 15 degrees ahead.
expect_samples "quench export: columns and unit from its titles" 1 "$O" "$DATA/quench.asc"
slope_check "quench.asc in percent" "$O" 1 100 500 12
points "$O" 1 | awk -F, 'NR == 1 && ($2 < 24 || $2 > 26) { exit 1 }' &&
  pass "quench.asc: the measured temperature, not the nominal one" ||
  fail "quench.asc: the first point is at $(points "$O" 1 | head -1)"
expect_error 1 "--unit um is um, but the title of the change column, 'rel. Change in Length %', says percent" \
  "$E" "$DATA/quench.asc" -o "$E" --unit um
# Thirteen columns, names with blanks, eleven units each under its column.
expect_samples "deformation export: 13 columns, 11 units" 1 "$O" "$DATA/deformation.asc"
slope_check "deformation.asc" "$O" 1 100 400 12
expect_notice "an interrupted quench told" \
  'deformation.asc: a reversal of 22 °C at 300 °C kept inside the cooling branch (branch 2)'
expect_samples "temperatures in kelvin" 1 "$O" "$DATA/kelvin.csv" --length 10
expect_notice "kelvin converted, and said so" "the temperature, column 2 'Temperature \[K\]', is in K: converted to °C"
slope_check "kelvin.csv" "$O" 1 100 400 12
expect_samples "temperatures in Fahrenheit" 1 "$O" "$DATA/fahrenheit.csv"
expect_notice "Fahrenheit converted, and said so" "is in °F: converted to °C"
slope_check "fahrenheit.csv" "$O" 1 100 400 12
expect_samples "a footer after the data" 1 "$O" "$DATA/footer.csv"
expect_notice "the footer named" \
  "footer.csv: the data end at line 302; line 303, 'End of data', and the 1 line after it are not data, left out"
expect_samples "a ramp at 0.2 K/min is no hold" 1 "$O" "$DATA/slow-ramp.csv"
if grep -q 'isothermal' "$WORK/err"; then fail "slow-ramp.csv: $(cat "$WORK/err")"; else pass "slow-ramp.csv: no hold"; fi
expect_samples "a hold that settles at both ends" 1 "$O" "$DATA/hold-settle.csv"
expect_notice "the settling told" 'at 600.0 °C, 5 of them settling at its start and 3 at its end'
top=$(points "$O" 1 | cut -d, -f2 | sort -g | tail -1)
awk -v t="$top" 'BEGIN { exit !(t > 598.9 && t < 599.1) }' &&
  pass "hold-settle.csv: the heating's peak ($top) is its own last point before the hold" ||
  fail "hold-settle.csv: the highest point is $top"
expect_samples "a sample length in the head" 1 "$O" "$DATA/length-in-file.txt"
expect_notice "the length from the file told" \
  "the sample length, 10 mm, as the file states it (line 1, '#SAMPLE LENGTH /mm: 10')"
slope_check "length-in-file.txt in µm of 10 mm" "$O" 1 100 400 12
expect_error 1 "--length 12 differs from the sample length the file states, 10 mm" "$E" \
  "$DATA/length-in-file.txt" -o "$E" --length 12
expect_samples "German titles, L0 in the head" 1 "$O" "$DATA/german.csv"
slope_check "german.csv" "$O" 1 100 400 12
expect_samples "a byte-order mark before the titles" 1 "$O" "$DATA/bom.csv" --time "Time [s]" \
  --length 10
expect_samples "a byte-order mark before the first number" 1 "$O" "$DATA/bom-headerless.csv" \
  --unit um --length 10
expect_samples "a ratio with blanks" 1 "$O" "$DATA/ratio.csv"
slope_check "ratio.csv: um / m is 1E-6" "$O" 1 100 400 12
expect_samples "time in minutes, spelled out" 1 "$O" "$DATA/minutes.csv"
grep -q '^minutes: .* 10 °C/min, ' "$WORK/err" && pass "minutes.csv: 10 °C/min" ||
  fail "minutes.csv: $(cat "$WORK/err")"
# Units rows cut at the data's semicolons or commas: minutes and kelvin are read from them.
expect_samples "a units row cut at semicolons" 1 "$O" "$DATA/units-row-semicolon.csv"
grep -q '^units-row-semicolon: .* 25.0 to 425.0 °C, 10 °C/min, ' "$WORK/err" &&
  pass "units-row-semicolon.csv: minutes and kelvin from the units row" ||
  fail "units-row-semicolon.csv: $(cat "$WORK/err")"
slope_check "units-row-semicolon.csv" "$O" 1 100 400 12
expect_samples "a units row cut at commas" 1 "$O" "$DATA/units-row-comma.csv"
grep -q '^units-row-comma: .* 10 °C/min, ' "$WORK/err" &&
  pass "units-row-comma.csv: minutes from the units row" ||
  fail "units-row-comma.csv: $(cat "$WORK/err")"
slope_check "units-row-comma.csv" "$O" 1 100 400 12
expect_samples "whole numbers before a decimal comma" 1 "$O" "$DATA/decimal-late.csv" --length 10
slope_check "decimal-late.csv" "$O" 1 100 400 12
expect_samples "a thermal arrest on a ramp" 1 "$O" "$DATA/arrest.csv"
expect_notice "its transformation told" \
  "arrest.csv: while the temperature stands at 720.0 °C, the dilatation changes by 19[0-9][0-9] units"
expect_samples "--holds keep keeps it" 1 "$O" "$DATA/arrest.csv" --holds keep
grep -q '^arrest: 1200 points in' "$WORK/err" && pass "arrest.csv --holds keep: every point" ||
  fail "arrest.csv --holds keep: $(cat "$WORK/err")"
expect_error 1 "no title row matches the 3 columns of the data (line 1 'Probe 7'); give the columns by number" \
  "$E" "$DATA/probe.csv" -o "$E" --unit um --length 10

# --- Other labs' files -------------------------------------------------------------------------
# A time titled with its unit after a slash is the time, not a rate: the sample has its rate and
# times, and the hold is found by the clock.
expect_samples "titles as quantity/unit, semicolons" 1 "$O" "$DATA/quantity-unit.csv" --length 10
if grep -q '^quantity-unit: .* 30 °C/min, ' "$WORK/err" && grep -q '^TEM,' "$O" &&
  grep -q 'notice: .*1 isothermal hold left out (151 points, 300.0 s, at 400.0 °C)' "$WORK/err"; then
  pass "quantity-unit.csv: the time read, its rate, its TEM lines, the hold by the clock"
else
  fail "quantity-unit.csv: $(cat "$WORK/err")"
fi
slope_check "quantity-unit.csv" "$O" 1 100 350 12
# Two glitches of the thermocouple go, named; the quench at 10 °C a point stays whole.
expect_samples "a thermocouple's glitches" 1 "$O" "$DATA/glitch.csv" --length 10
expect_notice "the glitches named by line and value" \
  "glitch.csv: 2 temperatures far from both points beside them, .* (line 302, 0.0 °C between .*; line 752, 1372.0 °C between "
grep -q '^glitch: 944 points in, 944 out, 25.0 to 625.0 °C, 60 °C/min, branches 1 (heating) and 2 (cooling)$' "$WORK/err" &&
  pass "glitch.csv: every point but the glitches, the quench whole, the right range and rate" ||
  fail "glitch.csv: $(cat "$WORK/err")"
expect_samples "titles sec, degC, micron" 1 "$O" "$DATA/plain-titles.csv" --length 10
slope_check "plain-titles.csv" "$O" 1 100 400 12
expect_samples "a strain titled [-], in scientific notation, without options" 1 "$O" "$DATA/strain.txt"
slope_check "strain.txt" "$O" 1 100 400 12
# A sensor that drops out: six lines without a value left out, one notice; then the footer.
expect_samples "lines with a value missing" 1 "$O" "$DATA/dropout.txt" --length 10
expect_notice "the lines without a value told once" \
  "dropout.txt: 6 data lines with a value missing (NaN, ---, an empty field...: a sensor that dropped out) left out; the first is line 41"
expect_notice "and the footer after them" "dropout.txt: the data end at line 302; line 304, 'End of run'"
grep -q '^dropout: 295 points in, ' "$WORK/err" && pass "dropout.txt: 301 data lines, 295 points" ||
  fail "dropout.txt: $(cat "$WORK/err")"
slope_check "dropout.txt" "$O" 1 100 400 12
# A line that is no data line at all still stops the import; its tabs are shown as tabs.
printf 'Time [s]\tTemperature [°C]\tdL [µm]\n0\t20\t0\n1\t30\t1.2\nSegment 2:\tcooling\t\n2\t40\t2.4\n' \
  >"$WORK/o/segment.txt"
expect_error 1 "line 4: 'Segment 2:\\tcooling' is not a data line like those from line 2 on (3 numbers separated by tabs)" \
  "$E" "$WORK/o/segment.txt" -o "$E" --length 10
# Without time there is no rate: the sample line says so, and the header's rate stays 0.
expect_samples "a record without time" 2 "$O" "$DATA/cycles.txt" --length 10
grep -q '^cycles-1: .* 20.0 to 300.0 °C, no time, branches 1 (heating) and 2 (cooling)$' "$WORK/err" &&
  "$EXPORT" "$O" --sample 1 --summary | grep -qx 'rate=0' &&
  pass "cycles.txt: 'no time' on the sample line, rate 0 in the header" ||
  fail "cycles.txt: $(cat "$WORK/err")"

# --- Segments -------------------------------------------------------------------------------
expect_samples "--branch 2: the quench alone" 1 "$O" "$DATA/deformation.asc" --branch 2
grep -q '^deformation: .*, branch 2 (cooling)$' "$WORK/err" && pass "--branch 2 is the cooling" ||
  fail "--branch 2: $(cat "$WORK/err")"
expect_error 1 "--branch 3: the record has 2 branches (1 heating, 2 cooling)" "$E" \
  "$DATA/deformation.asc" -o "$E" --branch 3
expect_samples "--keep 100:400" 1 "$O" "$DATA/deformation.asc" --keep 100:400
points "$O" 1 | awk -F, '$2 < 100 || $2 > 400 { exit 1 }' &&
  pass "--keep 100:400: every point between" || fail "--keep: points outside 100..400"
expect_samples "--from 150 --to 196" 1 "$O" "$DATA/deformation.asc" --from 150 --to 196
tr -d '\r' <"$O" | awk -F, '$1 == "TEM" && ($2 < 150 || $2 > 196) { bad = 1 } END { exit bad }' &&
  pass "--from/--to: every time between" || fail "--from/--to: times outside"
expect_error 1 "--from and --to need the time" "$E" "$DATA/cycles.txt" -o "$E" --length 10 \
  --from 5

# --- Times kept with the points ---------------------------------------------------------------
# Files imported whole (no hold, no more points than a sample holds): the time of each point is
# its time in the file, from the first point.
for case in "minutes.csv|60" "footer.csv|1" "bom.csv|1"; do
  file=${case%|*}
  factor=${case#*|}
  rm -f "$O"
  "$IMPORT" "$DATA/$file" --length 10 -o "$O" 2>/dev/null
  if $PY - "$DATA/$file" "$O" "$factor" <<'EOF'; then
import sys
raw, znk, factor = sys.argv[1], sys.argv[2], float(sys.argv[3])
times = []
for line in open(raw, encoding="utf-8-sig"):
    f = line.strip().split(",")
    try:
        times.append(float(f[0]) * factor)
    except ValueError:
        pass
tem = [float(l.split(",")[1]) for l in open(znk, newline="").read().split("\r\n") if l.startswith("TEM,")]
ok = len(tem) == len(times) and all(abs(a - (b - times[0])) <= 1e-9 * max(1, b) for a, b in zip(tem, times))
sys.exit(0 if ok else 1)
EOF
    pass "$file: TEM lines with the file's times at the same points"
  else
    fail "$file: TEM times differ from the file's"
  fi
done
# A reduced file: each time is its bin's mean, on the ramp where its temperature is.
rm -f "$O"
"$IMPORT" "$DATA/slow-ramp.csv" -o "$O" 2>/dev/null
tr -d '\r' <"$O" | awk -F, '
  $1 == "TXS" { T = $2 } $1 == "TEM" { n++; t = $2
    want = t <= 30000 ? 25 + t / 300 : 125 - (t - 30000) / 300
    d = T - want; if (d < 0) d = -d; if (d > 0.1) bad = 1; if (t < last) bad = 1; last = t }
  END { exit (bad || n < 800) }' && pass "slow-ramp.csv: bin times on the ramp at their temperatures" ||
  fail "slow-ramp.csv: bin times off the ramp"

# The viewer's readers pass over TEM lines: the same list, points and pixels without them.
rm -f "$O"
"$IMPORT" "$DATA/titled.csv" -o "$O" 2>/dev/null
grep -v '^TEM,' "$O" >"$WORK/o/bare.znk"
if ! grep -q '^TEM,' "$O" || cmp -s "$O" "$WORK/o/bare.znk"; then
  fail "titled.csv: no TEM lines written"
elif [ "$("$EXPORT" "$O" --list)" = "$("$EXPORT" "$WORK/o/bare.znk" --list)" ] &&
  [ "$("$EXPORT" "$O" --sample 1 --csv - | cut -d, -f1-7)" = "$("$EXPORT" "$WORK/o/bare.znk" --sample 1 --csv -)" ] &&
  [ "$("$EXPORT" "$O" --sample 1 --csv - | head -n 1)" = "i,T,Y,TD,YC,D1,D2,t" ] &&
  "$EXPORT" "$O" --sample 1 --corrected --curvature --png "$WORK/o/with.png" &&
  "$EXPORT" "$WORK/o/bare.znk" --sample 1 --corrected --curvature --png "$WORK/o/without.png" &&
  cmp -s "$WORK/o/with.png" "$WORK/o/without.png"; then
  pass "with and without TEM lines: the same list, points and picture; the times in a last column"
else
  fail "TEM lines change what the export reads"
fi

# --- --append keeps every old byte, in the old line ends ---------------------------------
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
  pass "--append again, with times after samples without: nothing inserted, 4 samples"
else
  fail "--append again: status $rc, $("$EXPORT" "$A" --list)"
fi
run "$DATA/cycles.txt" -o "$A" --append --length 10
direct=$WORK/o/direct.znk
"$IMPORT" "$DATA/titled.csv" -o "$direct" 2>/dev/null
if [ "$rc" = 0 ] && [ "$("$EXPORT" "$A" --list | wc -l)" = 6 ] &&
  [ "$(points "$A" 4)" = "$(points "$direct" 1)" ] &&
  [ "$(points "$A" 6)" = "$(points "$A" 3)" ]; then
  pass "--append mixed: samples with and without times read alike"
else
  fail "--append mixed: $(cat "$WORK/err")"
fi
# A file of line feeds alone gets line feeds alone: the viewer would read CR LF lines after them
# as one line.
L=$WORK/o/lf.znk
cp "$DATA/existing-lf.znk" "$L"
run "$DATA/titled.csv" -o "$L" --append
if [ "$rc" = 0 ] && ! grep -q $'\r' "$L" && [ "$("$EXPORT" "$L" --list | wc -l)" = 2 ] &&
  [ "$(points "$L" 2)" = "$(points "$direct" 1)" ]; then
  pass "--append onto line feeds: line feeds, and both samples read"
else
  fail "--append onto line feeds: status $rc, $(od -c "$L" | head -3)"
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

# --- Files that are no files --------------------------------------------------------------
E=$WORK/o/err.znk
rm -f "$E"
# The output is looked at before any input is read: the input named here does not exist.
expect_error 1 "/dev/full is a device, not a data file" "$E" "$WORK/missing.csv" -o /dev/full --append
mkfifo "$WORK/o/fifo"
expect_error 1 "$WORK/o/fifo is a FIFO, not a data file" "$E" "$WORK/missing.csv" -o "$WORK/o/fifo"
expect_error 1 "$WORK/o is a folder, not a data file" "$E" "$WORK/missing.csv" -o "$WORK/o" --append
expect_error 1 "/dev/zero is a device, not an instrument file" "$E" /dev/zero -o "$E"
expect_error 1 "$DATA is a folder, not an instrument file" "$E" "$DATA" -o "$E"
# A pipe is read to its end.
rm -f "$O"
cat "$DATA/titled.csv" | "$IMPORT" /dev/stdin -o "$O" 2>"$WORK/err"
[ $? = 0 ] && [ "$(points "$O" 1 | wc -l)" = 487 ] && pass "a pipe read to its end" ||
  fail "a pipe: $(cat "$WORK/err")"
# A hundred megabytes of digits without a line end: refused at once, in little memory.
head -c 100000000 /dev/zero | tr '\0' '7' >"$WORK/o/long.csv"
/usr/bin/time -f %M -o "$WORK/rss" "$IMPORT" "$WORK/o/long.csv" -o "$E" >/dev/null 2>"$WORK/err"
status=$?
rss=$(tail -1 "$WORK/rss")
if [ "$status" = 1 ] && grep -q 'line 1 is longer than 65536 bytes' "$WORK/err" && [ "$rss" -lt 40000 ]; then
  pass "a 100 MB line refused ($rss KB at most)"
else
  fail "a 100 MB line: status $status, $rss KB, $(cat "$WORK/err")"
fi
rm -f "$WORK/o/long.csv"

# --- Interrupts and files that appear meanwhile ---------------------------------------------
# A record of 900 cycles: 900 samples to write and read back, time enough to step in while the
# temporary file stands beside OUT.
awk 'BEGIN { print "Time [s],Temperature [°C],dL [µm]"; t = 0
  for (c = 0; c < 900; c++) for (i = 0; i < 400; i++) {
    T = i < 200 ? 20 + 4 * i : 820 - 4 * (i - 200); printf "%d,%d,%.2f\n", t++, T, 0.12 * (T - 20) } }' \
  >"$WORK/o/many.csv"
"$IMPORT" "$DATA/titled.csv" -o "$WORK/o/base.znk" 2>/dev/null
for mode in interrupt appear interrupt-append change; do
  rm -f "$WORK/o/target.znk"
  case $mode in *append | change) cp "$WORK/o/base.znk" "$WORK/o/target.znk" ;; esac
  if $PY - "$IMPORT" "$WORK/o/many.csv" "$WORK/o/target.znk" "$mode" >"$WORK/race" 2>&1 <<'EOF'; then
import os, signal, subprocess, sys, time
imp, src, out, mode = sys.argv[1:5]
folder, name = os.path.dirname(out), os.path.basename(out)
before = open(out, "rb").read() if os.path.exists(out) else None
args = [imp, src, "--length", "10", "-o", out] + (["--append"] if before is not None else [])
for attempt in range(8):
    p = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    caught = False
    deadline = time.time() + 30
    while p.poll() is None and time.time() < deadline:
        if any(f.startswith("." + name + ".") for f in os.listdir(folder)):
            caught = True
            break
    if not caught:
        p.wait()
        if os.path.exists(out) and (before is None or open(out, "rb").read() != before):
            os.remove(out) if before is None else open(out, "wb").write(before)
        continue
    if mode.startswith("interrupt"):
        p.send_signal(signal.SIGINT)
    else:
        os.kill(p.pid, signal.SIGSTOP)
        if os.path.exists(out):
            os.remove(out)
        open(out, "wb").write(b"theirs")
        os.kill(p.pid, signal.SIGCONT)
    rc = p.wait()
    err = p.stderr.read().decode()
    left = [f for f in os.listdir(folder) if f.startswith("." + name + ".")]
    now = open(out, "rb").read() if os.path.exists(out) else None
    problems = []
    if left:
        problems.append(f"left behind: {left}")
    if mode.startswith("interrupt"):
        if rc != -signal.SIGINT:
            problems.append(f"status {rc}: {err}")
        if now != before:
            problems.append("OUT changed")
    else:
        want = "appeared while the import ran" if mode == "appear" else "changed while the import ran"
        if rc != 1 or want not in err:
            problems.append(f"status {rc}: {err}")
        if now != b"theirs":
            problems.append("the file made meanwhile was replaced")
    print("; ".join(problems) or f"caught on attempt {attempt + 1}")
    sys.exit(1 if problems else 0)
print("never caught the temporary file")
sys.exit(1)
EOF
    pass "$mode: $(cat "$WORK/race")"
  else
    fail "$mode: $(cat "$WORK/race")"
  fi
done
rm -f "$WORK/o/many.csv"

# --- Errors: exit 1, one line, nothing written ----------------------------------------------
rm -f "$E"
expect_error 1 "cannot read $WORK/missing.csv: No such file or directory" "$E" \
  "$WORK/missing.csv" -o "$E"
expect_error 1 "no data line" "$E" "$DATA/words.txt" -o "$E"
expect_error 1 "the data has 4 columns and no title row; give the columns by number: --temperature N --change N (and --time N when there is one); line 1 holds [1] 1 [2] 0.5 [3] 21 [4] 0.10" \
  "$E" "$DATA/four-columns.txt" -o "$E"
expect_error 1 "no heating or cooling, a hold only" "$E" "$DATA/hold-only.csv" -o "$E" \
  --unit um --length 10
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
expect_error 2 "--split: 'foo' is none of cycle, branch, none" "$E" "$DATA/titled.csv" -o "$E" \
  --split foo
expect_error 2 "--points: '5' is not a whole number from 10 to 960" "$E" "$DATA/titled.csv" \
  -o "$E" --points 5
expect_error 2 "--length: '0' is not a positive number of millimetres" "$E" "$DATA/titled.csv" \
  -o "$E" --length 0
expect_error 1 "--unit: 'furlong' is no unit" "$E" "$DATA/cycles.txt" -o "$E" --unit furlong
expect_error 1 "no heating or cooling in the points --keep kept: their temperature stays between 300.0 and 310.0 °C, and a branch must run 18.6 °C one way" \
  "$E" "$DATA/titled.csv" -o "$E" --keep 300:310
expect_error 2 "--keep: '520:20': TMIN must be below TMAX" "$E" "$DATA/titled.csv" -o "$E" \
  --keep 520:20
expect_error 2 "--branch: 'two' is not a list of branch numbers" "$E" "$DATA/titled.csv" -o "$E" \
  --branch two
expect_error 2 "--holds: 'some' is neither keep nor drop" "$E" "$DATA/titled.csv" -o "$E" \
  --holds some
expect_error 2 "not expected: --bogus" "$E" "$DATA/titled.csv" -o "$E" --bogus
"$IMPORT" --help >"$WORK/help" 2>&1
rc=$?
missing=""
for option in --output --append --temperature --change --time --unit --length --split --points \
  --name --note --holds --keep --from --to --branch; do
  # A description too long for the option's line starts on the next one.
  grep -E -A2 -- "^ +(-o,)?$option[ ,]" "$WORK/help" | grep -q 'e\.g\. ' || missing="$missing $option"
done
if [ "$rc" = 0 ] && [ -z "$missing" ] && grep -q '^Examples:' "$WORK/help"; then
  pass "--help: every option with an example"
else
  fail "--help: status $rc, options without an example:$missing"
fi

# --- The real records ------------------------------------------------------------------------
# Each with the options it still needs; read back, its samples, points and temperature range,
# and the mean expansion coefficient over a range: against a straight-line fit of the raw record
# (within 1%), and against the import before the file's titles were read (within 0.1%).
#   file | options | samples | points (negative: at most) | raw columns T,dL and their unit |
#   branch and range of the coefficient | the coefficient as imported before
real_cases=(
  "zry4-heating.asc||1|617|3 4 percent|heating 650 800|3.187173"
  "zry4-cooling.asc||1|960|3 4 percent|cooling 100 300|5.597567"
  "sa540-820-0.1.asc|--length 10|1|960|2 3 um|heating 100 300|13.627976"
  "sa540-820-0.1.asc|--length 10|1|960|2 3 um|cooling 100 300|12.490522"
  "sa540-870-0.1.asc|--unit um --length 10|1|960|2 3 um|heating 100 300|13.626276"
  "sa540-870-0.1.asc|--unit um --length 10|1|960|2 3 um|cooling 100 300|13.035661"
  "sa540-870-1.asc|--unit um --length 10|1|-960|2 3 um|heating 100 300|13.404713"
  "sa540-870-1.asc|--unit um --length 10|1|-960|2 3 um|cooling 400 600|22.188580"
  "ma-steel-cc1.csv|--unit um --length 10|1|-960|2 3 um|cooling 100 300|13.384432"
  "ma-steel-cc3.csv|--unit um --length 10|1|-960|2 3 um|cooling 100 300|14.210120"
  "ma-steel-cc5.csv|--unit um --length 10|1|-960|2 3 um|cooling 100 300|14.333749"
  "ma-steel-cc10.csv|--unit um --length 10|1|-960|2 3 um|cooling 100 300|14.609998"
  "ma-steel-cc25.csv|--unit um --length 10|1|-960|2 3 um|cooling 100 300|13.861300"
  "ma-steel-cc1.csv|--unit um --length 10|1|-960|2 3 um|heating 300 600|15.649654"
  "ma-steel-cc25.csv|--unit um --length 10|1|-960|2 3 um|heating 300 600|16.261454"
)
if [ ! -d "$REAL" ]; then
  echo "skipped: the real records are not there ($REAL); the small files above were checked"
else
  for case in "${real_cases[@]}"; do
    IFS='|' read -r file options samples want_points raw coefficient before <<<"$case"
    out="$WORK/o/${file%.*}.znk"
    # shellcheck disable=SC2086
    expect_samples "$file ${options:-(no options)}" "$samples" "$out" "$REAL/$file" $options
    points "$out" 1 >"$WORK/points.csv"
    # shellcheck disable=SC2086
    $PY - "$REAL/$file" "$WORK/points.csv" "$want_points" $raw $coefficient "$before" <<'EOF'
import re
import sys

path, points, want, t_col, c_col, unit, branch, lo, hi, before = sys.argv[1:11]
lo, hi, want, before = float(lo), float(hi), int(want), float(before)
t_col, c_col = int(t_col) - 1, int(c_col) - 1
# The raw record, read here on its own: every line of numbers only, decimal commas allowed.
rows = []
for line in open(path, encoding="latin-1"):
    fields = [f for f in re.split(r"[,\s]+" if path.endswith(".csv") else r"\s+", line.strip()) if f]
    try:
        rows.append([float(f.replace(",", ".")) for f in fields])
    except ValueError:
        pass
rows = [r for r in rows if len(r) == len(rows[-1])]
scale = {"percent": 1e4, "um": 1e3 / 10}[unit]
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
# The holds are left out with their settling, so the range may shrink at either end by a step
# or two of the ramp that led there, never grow.
if not (max(raw_t) - 5 <= max(out_t) <= max(raw_t) + 1e-3):
    problems.append(f"highest {max(out_t):.2f}, raw {max(raw_t):.2f}")
if not (min(raw_t) - 1e-3 <= min(out_t) <= min(raw_t) + 3):
    problems.append(f"lowest {min(out_t):.2f}, raw {min(raw_t):.2f}")
a_raw, a_out = slope(side(raw)), slope(side(out))
if abs(a_out / a_raw - 1) > 0.01:
    problems.append(f"coefficient {a_out:.4f} against raw {a_raw:.4f}")
if abs(a_out / before - 1) > 0.001:
    problems.append(f"coefficient {a_out:.6f} against {before:.6f} before")
print(f"{len(out)} points, {min(out_t):.1f} to {max(out_t):.1f} °C, mean coefficient "
      f"{branch} {lo:g}-{hi:g} °C {a_out:.4f}E-6/K (raw {a_raw:.4f}, {100 * (a_out / a_raw - 1):+.2f}%; "
      f"before {before:.4f}, {100 * (a_out / before - 1):+.3f}%)" +
      ("; " + "; ".join(problems) if problems else ""))
sys.exit(1 if problems else 0)
EOF
    [ $? = 0 ] && pass "$file read back" || fail "$file read back"
  done
fi

finish "all import CLI checks passed"
