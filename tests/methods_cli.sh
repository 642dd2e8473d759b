#!/usr/bin/env bash
# The methods of zornikat-export as a script's user meets them: --events with its status for every
# branch, the windows of one branch or of both, --baseline, --cte, --fraction, --sample all and the
# marks on the PNG, on runs with known answers (tests/data/methods); the measured records of
# ../shared/data/real when they are there (tests/tools/methods_real.py); and every option error as
# one line with its exit status.
set -u
BUILD=$(cd "$1" && pwd)
SRC=$(cd "$2" && pwd)
EXPORT=$BUILD/zornikat-export
DATA=$SRC/tests/data/methods/methods.znk
PROGRAM=$EXPORT
# shellcheck source=tools/cli_lib.sh
. "$SRC/tests/tools/cli_lib.sh"
require_built "$EXPORT"

# expect_keys WHAT FILE KEY=VALUE...: each key present once with a number within 0.3 of VALUE
# (or, for a VALUE that is not a number, exactly that text).
expect_keys() {
  local what=$1 file=$2 bad=""
  shift 2
  for pair in "$@"; do
    local key=${pair%%=*} want=${pair#*=} got
    got=$(grep -c "^$key=" "$file")
    if [ "$got" != 1 ]; then
      bad="$bad $key($got times)"
      continue
    fi
    got=$(sed -n "s/^$key=//p" "$file")
    if ! [[ $want =~ ^-?[0-9]+(\.[0-9]+)?$ ]]; then
      [ "$got" = "$want" ] || bad="$bad $key=$got(want $want)"
    elif ! awk -v a="$got" -v b="$want" 'BEGIN { d = a - b; exit !(a != "" && d <= 0.3 && d >= -0.3) }'; then
      bad="$bad $key=$got(want $want)"
    fi
  done
  if [ -z "$bad" ]; then pass "$what"; else fail "$what:$bad"; fi
}

# --- Transformation temperatures --------------------------------------------------------------
# Sample 1: smooth steps 720..800 on heating and 650..550 on cooling between straight lines. The
# answers solve 3u^2 - 2u^3 = 0.01, 0.5, 0.99, and |Y - line| = 100, for u.
run "$DATA" --sample 1 --events
expect_keys "--events: lever rule and offset method on both branches" "$WORK/out" \
  heating.start=724.71 heating.mid=760 heating.finish=795.29 \
  heating.offset.start=728.51 heating.offset.finish=790.70 \
  cooling.start=644.11 cooling.mid=600 cooling.finish=555.89 \
  cooling.offset.start=640.01 cooling.offset.finish=559.16
keys=$(cut -d= -f1 "$WORK/out" | tr '\n' ' ')
branch_keys() {
  echo -n "$1.status $1.start $1.finish $1.mid $1.offset.start $1.offset.finish $1.fit.low $1.fit.high \
$1.stages $1.start.spread $1.mid.spread $1.finish.spread "
}
want="$(branch_keys heating)$(branch_keys cooling)"
if [ "$rc" = 0 ] && [ "$keys" = "$want" ] && [ ! -s "$WORK/err" ] &&
  grep -qx 'heating.status=ok' "$WORK/out" && grep -qx 'cooling.stages=1' "$WORK/out" &&
  ! grep -v -e '^[a-z.]*=-\{0,1\}[0-9]*\.[0-9]\(:-\{0,1\}[0-9]*\.[0-9]\)\{0,1\}$' \
    -e '^[a-z]*\.status=ok$' -e '^[a-z]*\.stages=1$' "$WORK/out" | grep -q .; then
  pass "--events: the status first, the keys in order, temperatures with one decimal"
else
  fail "--events output (status $rc): $(cat "$WORK/out" "$WORK/err")"
fi
# The spreads: the windows moved by 10 degrees and made 20% longer and shorter hardly move the
# temperatures of clean lines.
if awk -F= '/spread=/ { if ($2 > 0.5) bad = 1; n++ } END { exit !(n == 6 && !bad) }' "$WORK/out"; then
  pass "--events: a spread for each lever temperature, small on clean lines"
else
  fail "--events spreads: $(grep spread "$WORK/out")"
fi

# The same windows on the cooling branch reach into its transformation (650 to 550): unclear there.
run "$DATA" --sample 1 --events --fit-low 400:700 --fit-high 820:940 --levels 0.1:0.9 --offset 500
expect_keys "--events with windows for both branches, levels and offset given" "$WORK/out" \
  heating.start=735.66 heating.finish=784.34 heating.offset.start=740.44 \
  heating.fit.low=400.0:700.0 heating.fit.high=820.0:940.0 \
  cooling.status=unclear

run "$DATA" --sample 2 --events
if [ "$rc" = 0 ] && [ "$(cat "$WORK/out")" = "heating.status=none
cooling.status=none" ] && [ ! -s "$WORK/err" ]; then
  pass "--events on a straight line: status none on both branches, nothing else, exit 0"
else
  fail "--events on a straight line: status $rc, $(cat "$WORK/out" "$WORK/err")"
fi
# Given windows win: with both of a branch given the lever rule runs whatever is found; with one
# given and nothing to place the other by, a notice says so.
run "$DATA" --sample 2 --events --fit-low 100:300 --fit-high 600:900
if [ "$rc" = 0 ] && grep -qx 'heating.status=none' "$WORK/out" && [ ! -s "$WORK/err" ]; then
  pass "--events on a straight line with both windows given: none, the lines being one"
else
  fail "--events on a line with windows: status $rc, $(cat "$WORK/out" "$WORK/err")"
fi
run "$DATA" --sample 2 --events --cooling-fit-low 100:300
if [ "$rc" = 0 ] && grep -qx 'cooling.status=none' "$WORK/out" &&
  [ "$(wc -l <"$WORK/err")" = 1 ] && grep -q 'notice: --cooling-fit-low 100:300: the cooling branch of sample 2 .* shows no transformation' "$WORK/err"; then
  pass "--events with one window of a branch and no transformation: a notice, exit 0"
else
  fail "--events with one window on a line: status $rc, $(cat "$WORK/out" "$WORK/err")"
fi
# A branch stopped inside its transformation (a quench held at 330, martensite from 400): no
# product line, so no lever rule and no finish; the offset start, where 3000 u^2 (3 - 2u) = 100.
run "$DATA" --sample 7 --events
expect_keys "--events on a quench stopped inside: incomplete, the offset start only" "$WORK/out" \
  cooling.status=incomplete cooling.offset.start=378.4
if grep -q -e 'cooling.start=' -e 'cooling.mid=' -e 'finish=' -e 'fit.low=' "$WORK/out"; then
  fail "--events on a quench stopped inside gives more: $(cat "$WORK/out")"
fi
# Lines that cross between the windows: unclear, and no temperature of that branch.
run "$DATA" --sample 1 --events --heating-fit-low 400:700 --heating-fit-high 770:790
if [ "$rc" = 0 ] && [ "$(grep '^heating' "$WORK/out")" = "heating.status=unclear" ] &&
  grep -qx 'cooling.status=ok' "$WORK/out"; then
  pass "--events with crossing lines: heating unclear with no temperature, cooling untouched"
else
  fail "--events with crossing lines: status $rc, $(cat "$WORK/out" "$WORK/err")"
fi

# --- Windows of one branch --------------------------------------------------------------------
# Sample 6 is heated from 300 only: a window below 300 holds no point of the heating branch. The
# window for both branches goes to the cooling alone, and the heating keeps its own, with a notice.
run "$DATA" --sample 6 --events --fit-low 100:250
if [ "$rc" = 0 ] && grep -qx 'cooling.fit.low=100.0:250.0' "$WORK/out" &&
  grep -qx 'heating.status=ok' "$WORK/out" && ! grep -q 'heating.fit.low=100' "$WORK/out" &&
  [ "$(wc -l <"$WORK/err")" = 1 ] &&
  grep -q 'notice: --fit-low 100:250 holds 0 points of the heating branch of sample 6 of .*: that branch keeps its automatic window' "$WORK/err"; then
  pass "--fit-low on the branch that holds it, a notice for the other"
else
  fail "--fit-low on one branch: status $rc, $(cat "$WORK/out" "$WORK/err")"
fi
run "$DATA" --sample 6 --events --cooling-fit-low 100:250
if [ "$rc" = 0 ] && grep -qx 'cooling.fit.low=100.0:250.0' "$WORK/out" && [ ! -s "$WORK/err" ]; then
  pass "--cooling-fit-low below the heating branch: the cooling's, no notice"
else
  fail "--cooling-fit-low: status $rc, $(cat "$WORK/out" "$WORK/err")"
fi
# A window meant for the heating leaves the cooling as it was.
run "$DATA" --sample 1 --events
grep '^cooling' "$WORK/out" >"$WORK/cooling.plain"
run "$DATA" --sample 1 --events --heating-fit-high 820:900 --heating-fit-low 500:700
if [ "$rc" = 0 ] && grep -qx 'heating.fit.high=820.0:900.0' "$WORK/out" &&
  grep '^cooling' "$WORK/out" | cmp -s - "$WORK/cooling.plain"; then
  pass "--heating-fit-low and --heating-fit-high leave the cooling branch alone"
else
  fail "--heating-fit-* moved the cooling: $(cat "$WORK/out" "$WORK/err")"
fi
# The branch's own window wins over the one for both.
run "$DATA" --sample 1 --events --fit-low 400:700 --cooling-fit-low 450:540
expect_keys "the branch's own window wins over --fit-low" "$WORK/out" \
  heating.fit.low=400.0:700.0 cooling.fit.low=450.0:540.0

# --- One top of the run for the viewer and the methods ------------------------------------------
# Sample 5 holds its top for three points: the analysis takes the middle one as IMax (the first of
# the highest prepared temperatures), and the fraction file labels the points by that IMax.
run "$DATA" --sample 5 --summary --fraction -
imax=$(sed -n 's/^IMax=//p' "$WORK/out")
if [ "$rc" = 0 ] && [ "$imax" = 467 ] &&
  awk -F, -v m="$imax" '$1 == m && $3 == "heating" { h = 1 } $1 == m + 1 && $3 == "cooling" { c = 1 }
                         $1 == m - 1 && $3 == "heating" { p = 1 } END { exit !(h && c && p) }' "$WORK/out"; then
  pass "--summary IMax=$imax and --fraction: point IMax is heating, the next cooling"
else
  fail "IMax on a plateau: status $rc, IMax=$imax, $(grep -E '^46[5-9],' "$WORK/out")"
fi

# A heating that ends 25 degrees past its transformation, the hold at its top cut away: the
# cooling that starts there lends its slope, and the heating's last points give the level.
run "$DATA" --sample 8 --events
expect_keys "--events on a short product range: the slope of the cooling lent" "$WORK/out" \
  heating.status=ok heating.mid=811.5 heating.finish=874.6 \
  "heating.fit.high=883.0:887.6 slope from cooling 840.0:890.0"

# --- Baselines --------------------------------------------------------------------------------
run "$DATA" --sample 1 --events --baseline quadratic --fit-low 300:700 --fit-high 820:940
expect_keys "--baseline quadratic on straight lines gives the lines' answers" "$WORK/out" \
  heating.status=ok heating.start=724.71 heating.mid=760 heating.finish=795.29

# --- Expansion coefficients -------------------------------------------------------------------
# Sample 3: Y = 10 T + 0.004 T^2 from 25 degrees, heating only: a + b (T1 + T2) = 12.4, and against
# 20 (extrapolated from the first 20 degrees) close to 10 + 0.004 * 520 = 12.08.
run "$DATA" --sample 3 --cte 100:500
if [ "$rc" = 0 ] && [ "$(sed -n 1p "$WORK/out")" = "heating.cte=12.400" ] &&
  [ "$(wc -l <"$WORK/out")" = 2 ]; then
  expect_keys "--cte: mean and technical coefficients, no cooling branch" "$WORK/out" \
    heating.cte.tech=12.08
else
  fail "--cte on the parabola: status $rc, $(cat "$WORK/out" "$WORK/err")"
fi
run "$DATA" --sample 3 --cte 100:500 --ref 100
expect_keys "--ref inside the branch" "$WORK/out" heating.cte=12.4 heating.cte.tech=12.4
run "$DATA" --sample 1 --cte 100:600
# Cooling passes through its transformation between 600 and 100: (6750 - 1200) / 500.
expect_keys "--cte on both branches" "$WORK/out" heating.cte=15 cooling.cte=11.1

# --- The fraction file ------------------------------------------------------------------------
run "$DATA" --sample 1 --fraction "$WORK/fraction.csv"
if [ "$rc" = 0 ] && [ ! -s "$WORK/out" ] && [ "$(head -1 "$WORK/fraction.csv")" = "i,T,branch,fraction,alpha" ] &&
  [ "$(wc -l <"$WORK/fraction.csv")" = 932 ] &&
  awk -F, 'NR > 1 {
      n++
      if ($1 != n) bad = "numbering at " n
      if (($1 <= 466) != ($3 == "heating")) bad = "branch of point " $1
      # Parent phase, product phase, and the middle of each step; beyond the span of the windows
      # (heating 664 to 856, cooling 494 to 704) the lines are only extrapolated: empty cells.
      outside = $3 == "heating" ? ($2 < 664 || $2 > 856) : ($2 < 494 || $2 > 704)
      if (outside != ($4 == "")) bad = "fraction cell at " $2 " on " $3 ": " $4
      if ($3 == "heating" && $2 >= 664 && $2 < 700 && ($4 < -0.001 || $4 > 0.001)) bad = "fraction at " $2
      if ($3 == "heating" && $2 > 820 && $2 <= 856 && ($4 < 0.999 || $4 > 1.001)) bad = "fraction at " $2
      if ($3 == "cooling" && $2 == 600 && ($4 < 0.49 || $4 > 0.51)) bad = "half way at 600: " $4
      if ($3 == "heating" && $2 == 400 && ($5 < 14.99 || $5 > 15.01)) bad = "alpha at 400: " $5
    }
    END { if (bad != "") { print bad; exit 1 } }' "$WORK/fraction.csv"; then
  pass "--fraction: every point with its branch, fraction and dY/dT"
else
  fail "--fraction: status $rc, $(head -3 "$WORK/fraction.csv" 2>&1) $(cat "$WORK/err")"
fi
run "$DATA" --sample 2 --fraction -
if [ "$rc" = 0 ] && [ "$(sed -n 2p "$WORK/out")" = "1,20,heating,,12.0000" ]; then
  pass "--fraction -: no transformation leaves the fraction empty"
else
  fail "--fraction - on a line: $(sed -n 1,2p "$WORK/out") $(cat "$WORK/err")"
fi

# --- Every sample as a CSV row ----------------------------------------------------------------
run "$DATA" --sample all --events --cte 100:500 --summary
header="number,name,rate,note,N,IMax,TMin,TMax,YMin,YMax,D2Min,D2Max"
for b in heating cooling; do
  for k in status start finish mid offset.start offset.finish fit.low fit.high stages stage2.start \
    start.spread mid.spread finish.spread; do header="$header,$b.$k"; done
done
header="$header,heating.cte,cooling.cte,heating.cte.tech"
if [ "$rc" = 0 ] && [ "$(head -1 "$WORK/out")" = "$header" ] && [ "$(wc -l <"$WORK/out")" = 9 ]; then
  pass "--sample all: the header row and one row per sample"
else
  fail "--sample all: status $rc, $(head -2 "$WORK/out") $(cat "$WORK/err")"
fi
cp "$WORK/out" "$WORK/all.csv"
# Each row holds exactly what the sample's own key=value lines say; a sample without a value has
# an empty cell.
consistent=1
for s in 1 2 3 4 5 6 7 8; do
  "$EXPORT" "$DATA" --sample "$s" --summary --events >"$WORK/keys" 2>&1 || consistent=0
  "$EXPORT" "$DATA" --sample "$s" --cte 100:500 >>"$WORK/keys" 2>/dev/null
  awk -F, -v s="$s" -v keys="$WORK/keys" '
    BEGIN { while ((getline line < keys) > 0) { i = index(line, "="); v[substr(line, 1, i - 1)] = substr(line, i + 1) } }
    NR == 1 { for (c = 1; c <= NF; c++) name[c] = $c; next }
    $1 == s {
      if ($2 != v["name"]) exit 1
      for (c = 3; c <= NF; c++) if ($c != v[name[c]]) { print name[c] ": " $c " vs " v[name[c]]; exit 1 }
      found = 1
    }
    END { exit !found }' "$WORK/all.csv" || consistent=0
done
if [ "$consistent" = 1 ]; then
  pass "--sample all: every cell as the sample's own --summary, --events and --cte"
else
  fail "--sample all rows differ from the single-sample output"
fi
# A name with a comma, or a quote, is quoted; the number of fields stays that of the header.
printf 'AMO,"X, Y",t,4,1,n\r\nTXS,20,1\r\nTXS,30,2\r\nAMO,X "Y",t,5,1,n\r\nTXS,20,1\r\n' >"$WORK/named.znk"
run "$WORK/named.znk" --sample all --events
# The first sample is two points of heating (its cooling the top point alone: no branch, no
# status), the second one point: no branch at all.
if [ "$rc" = 0 ] && [ "$(sed -n 2p "$WORK/out")" = "1,\"X, Y\",none$(printf ',%.0s' $(seq 25))" ] &&
  [ "$(sed -n 3p "$WORK/out")" = "2,\"X \"\"Y\"\"\"$(printf ',%.0s' $(seq 26))" ]; then
  pass "--sample all: names with a comma or quotes are one quoted field"
else
  fail "--sample all quoting: $(cat "$WORK/out" "$WORK/err")"
fi

# A window that suits some samples only leaves the others' cells empty; one that suits none is
# an error, as it is for one sample.
# Sample 4 is sample 1 heated on to 990.
run "$DATA" --sample all --events --fit-high 960:990
if [ "$rc" = 0 ] && awk -F, '$1 == 1 && $3 == "" && $4 == "" { one = 1 }
                         $1 == 4 && $3 == "ok" && $4 == "724.6" && $10 == "960.0:990.0" { four = 1 }
                         END { exit !(one && four) }' "$WORK/out"; then
  pass "--sample all: a window one sample cannot use leaves its cells empty"
else
  fail "--sample all with a window for sample 4: status $rc, $(cat "$WORK/out" "$WORK/err")"
fi
expect_error 1 "--fit-high 946:950 holds 3 points of the heating branch and 3 points of the cooling branch of sample 1" \
  "$DATA" --sample 1 --events --fit-high 946:950
expect_error 1 "neither branch of sample 1" "$DATA" --sample all --cte 2000:3000

# --- Marks on the PNG -------------------------------------------------------------------------
run "$DATA" --sample 1 --png "$WORK/plain.png"
run "$DATA" --sample 1 --png "$WORK/numbers.png" --cte 100:500 --fraction "$WORK/f.csv"
run "$DATA" --sample 1 --png "$WORK/marked.png" --events
if cmp -s "$WORK/plain.png" "$WORK/numbers.png"; then
  pass "--png without --events: the same picture, byte for byte"
else
  fail "--png changes with --cte or --fraction"
fi
# Only yellow pixels are added, at the columns of the four temperatures (start and finish of
# each branch) on the scale -200..800 over columns 12..620, and none elsewhere.
if /usr/bin/python3 - "$WORK/plain.png" "$WORK/marked.png" <<'EOF'; then
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB")
b = Image.open(sys.argv[2]).convert("RGB")
changed = [(x, y) for y in range(a.height) for x in range(a.width)
           if a.getpixel((x, y)) != b.getpixel((x, y))]
if not changed or any(b.getpixel(p) != (255, 255, 85) for p in changed):
    sys.exit(1)
columns = {x for x, _ in changed}
for t in (724.7, 795.3, 644.1, 555.9):
    x = round(12 + (t + 200) * 608 / 1000)
    if x not in columns:
        sys.exit(1)
if min(columns) < 400 or max(columns) > 639:
    sys.exit(1)
EOF
  pass "--png --events: yellow marks at the four temperatures, nothing else changed"
else
  fail "--png --events: the marks are not as expected"
fi

# --- The measured records ---------------------------------------------------------------------
# The records of ../shared/data/real imported with zornikat-import at 960, 480 and 300 points: every
# branch ok, the same temperatures at every preparation within the spreads reported, the CC series'
# 50% points falling with the rate and finishes where dL/dT is back on the product's slope, one Ac1
# and one Ac3, and what PUBLISHED.md gives, like for like (tests/tools/methods_real.py says how).
REAL=$SRC/../shared/data/real
if [ ! -d "$REAL" ]; then
  echo "skipped: the real records are not there ($REAL)"
else
  /usr/bin/python3 "$SRC/tests/tools/methods_real.py" --check "$BUILD" "$REAL" >"$WORK/real" 2>&1
  real_rc=$?
  while IFS= read -r line; do
    case $line in
      "ok: "*) pass "${line#ok: }" ;;
      "FAIL: "*) fail "${line#FAIL: }" ;;
      *) fail "methods_real.py: $line" ;;
    esac
  done <"$WORK/real"
  if [ "$real_rc" != 0 ] && ! grep -q '^FAIL: ' "$WORK/real"; then fail "methods_real.py ended with $real_rc"; fi
fi

# --- Option errors: one line; a value that is no number is a wrong command line (2), numbers that
# do not fit together or a window the run cannot use are an error (1) -----------------------
expect_error 1 "--cte 500:100: the first number must be below the second" "$DATA" --sample 1 --cte 500:100
expect_error 1 "--cte 100:100" "$DATA" --sample 1 --cte 100:100
expect_error 1 "--fit-low 300:200" "$DATA" --sample 1 --events --fit-low 300:200
expect_error 1 "--fit-low 1000:1100 holds 0 points of the heating branch and 0 points of the cooling branch of sample 1" "$DATA" --sample 1 --events --fit-low 1000:1100
expect_error 1 "--fit-high 960:990 holds 0 points" "$DATA" --sample 1 --fraction "$WORK/f.csv" --fit-high 960:990
expect_error 1 "--heating-fit-low 100:250 holds 0 points of the heating branch of sample 6" "$DATA" --sample 6 --events --heating-fit-low 100:250
expect_error 1 "--cooling-fit-high 3:2: the first number must be below the second" "$DATA" --sample 1 --events --cooling-fit-high 3:2
expect_error 2 "--baseline needs linear or quadratic, not 'cubic'" "$DATA" --sample 1 --events --baseline cubic
expect_error 2 "need --events or --fraction" "$DATA" --sample 1 --cte 100:500 --baseline linear
expect_error 2 "--cooling-fit-low needs T1:T2" "$DATA" --sample 1 --events --cooling-fit-low x
expect_error 1 "--levels 0.6:0.9: the levels must lie in" "$DATA" --sample 1 --events --levels 0.6:0.9
expect_error 1 "--levels 0:0.9" "$DATA" --sample 1 --events --levels 0:0.9
expect_error 1 "--levels 0.1:1" "$DATA" --sample 1 --events --levels 0.1:1
expect_error 1 "--offset 0: must be above 0" "$DATA" --sample 1 --events --offset 0
expect_error 1 "--offset -5" "$DATA" --sample 1 --events --offset -5
expect_error 1 "--ref 600: must lie below T2" "$DATA" --sample 1 --cte 100:500 --ref 600
expect_error 1 "--ref -50: no technical coefficient" "$DATA" --sample 1 --cte 100:500 --ref -50
expect_error 1 "--cte 2000:3000: neither branch of sample 1" "$DATA" --sample 1 --cte 2000:3000
expect_error 1 "--cte 10:500: neither branch" "$DATA" --sample 3 --cte 10:500
expect_error 2 "--cte needs T1:T2, two numbers, not 'abc'" "$DATA" --sample 1 --cte abc
expect_error 2 "not '100'" "$DATA" --sample 1 --cte 100
expect_error 2 "not '1:2:3'" "$DATA" --sample 1 --cte 1:2:3
expect_error 2 "not 'inf:5'" "$DATA" --sample 1 --cte inf:5
expect_error 2 "--fit-high needs T3:T4" "$DATA" --sample 1 --events --fit-high 800:
expect_error 2 "--levels needs START:FINISH" "$DATA" --sample 1 --events --levels x
expect_error 2 "--offset needs a number, not 'abc'" "$DATA" --sample 1 --events --offset abc
expect_error 2 "--ref needs a number" "$DATA" --sample 1 --cte 100:500 --ref 2O
expect_error 2 "--ref needs --cte" "$DATA" --sample 1 --events --ref 20
expect_error 2 "need --events or --fraction" "$DATA" --sample 1 --cte 100:500 --fit-low 1:2
expect_error 2 "--events given twice" "$DATA" --sample 1 --events --events
expect_error 2 "--cte needs a value" "$DATA" --sample 1 --cte
expect_error 2 "--sample needs --png, --csv, --summary, --events, --cte or --fraction" "$DATA" --sample all
expect_error 2 "no --png, --csv or --fraction" "$DATA" --sample all --events --png "$WORK/x.png"
expect_error 2 "no --png, --csv or --fraction" "$DATA" --sample all --events --fraction "$WORK/x.csv"
expect_error 2 "--list takes no other option" "$DATA" --list --events
expect_error 2 "--sample needs a whole number" "$DATA" --sample al --events

# --help names every new option.
run --help
missing=""
for option in --events --cte --ref --fit-low --fit-high --heating-fit-low --heating-fit-high \
  --cooling-fit-low --cooling-fit-high --levels --offset --baseline --fraction "--sample all"; do
  grep -qF -- "$option" "$WORK/out" || missing="$missing $option"
done
if [ "$rc" = 0 ] && [ -z "$missing" ]; then pass "--help names the methods' options"; else fail "--help lacks$missing"; fi

finish "all methods CLI checks passed"
