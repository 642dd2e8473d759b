#!/usr/bin/env bash
# The methods of zornikat-export as a script's user meets them: --events, --cte, --fraction,
# --sample all and the marks on the PNG, on runs with known answers (tests/data/methods), and
# every option error as one line with its exit status.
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
# (or, for a value holding a colon, exactly that text).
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
    if [[ $want == *:* ]]; then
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
want="heating.start heating.finish heating.mid heating.offset.start heating.offset.finish \
heating.fit.low heating.fit.high cooling.start cooling.finish cooling.mid cooling.offset.start \
cooling.offset.finish cooling.fit.low cooling.fit.high "
if [ "$rc" = 0 ] && [ "$keys" = "$want" ] && [ ! -s "$WORK/err" ] &&
  ! grep -qv '^[a-z.]*=-\{0,1\}[0-9]*\.[0-9]\(:-\{0,1\}[0-9]*\.[0-9]\)\{0,1\}$' "$WORK/out"; then
  pass "--events: the keys in order, temperatures with one decimal"
else
  fail "--events output (status $rc): $(cat "$WORK/out" "$WORK/err")"
fi

run "$DATA" --sample 1 --events --fit-low 400:700 --fit-high 820:940 --levels 0.1:0.9 --offset 500
expect_keys "--events with windows, levels and offset given" "$WORK/out" \
  heating.start=735.66 heating.finish=784.34 heating.offset.start=740.44 \
  heating.fit.low=400.0:700.0 heating.fit.high=820.0:940.0 \
  cooling.fit.low=400.0:700.0 cooling.fit.high=820.0:940.0

run "$DATA" --sample 2 --events
if [ "$rc" = 0 ] && [ ! -s "$WORK/out" ] && [ ! -s "$WORK/err" ]; then
  pass "--events on a straight line: no event, nothing written"
else
  fail "--events on a straight line: status $rc, $(cat "$WORK/out" "$WORK/err")"
fi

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
      # Parent phase, product phase, and the middle of each step.
      if ($3 == "heating" && $2 < 700 && ($4 < -0.001 || $4 > 0.001)) bad = "fraction at " $2
      if ($3 == "heating" && $2 > 820 && ($4 < 0.999 || $4 > 1.001)) bad = "fraction at " $2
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
  for k in start finish mid offset.start offset.finish fit.low fit.high; do header="$header,$b.$k"; done
done
header="$header,heating.cte,cooling.cte,heating.cte.tech"
if [ "$rc" = 0 ] && [ "$(head -1 "$WORK/out")" = "$header" ] && [ "$(wc -l <"$WORK/out")" = 5 ]; then
  pass "--sample all: the header row and one row per sample"
else
  fail "--sample all: status $rc, $(head -2 "$WORK/out") $(cat "$WORK/err")"
fi
cp "$WORK/out" "$WORK/all.csv"
# Each row holds exactly what the sample's own key=value lines say; a sample without a value has
# an empty cell.
consistent=1
for s in 1 2 3 4; do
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
if [ "$rc" = 0 ] && [ "$(sed -n 2p "$WORK/out")" = '1,"X, Y",,,,,,,,,,,,,,' ] &&
  [ "$(sed -n 3p "$WORK/out")" = '2,"X ""Y""",,,,,,,,,,,,,,' ]; then
  pass "--sample all: names with a comma or quotes are one quoted field"
else
  fail "--sample all quoting: $(cat "$WORK/out" "$WORK/err")"
fi

# A window that suits some samples only leaves the others' cells empty; one that suits none is
# an error, as it is for one sample.
# Sample 4 is sample 1 heated on to 990.
run "$DATA" --sample all --events --fit-high 960:990
if [ "$rc" = 0 ] && awk -F, '$1 == 1 && $3 == "" && $10 == "" { one = 1 }
                         $1 == 4 && $3 == "724.6" && $9 == "960.0:990.0" { four = 1 }
                         END { exit !(one && four) }' "$WORK/out"; then
  pass "--sample all: a window one sample cannot use leaves its cells empty"
else
  fail "--sample all with a window for sample 4: status $rc, $(cat "$WORK/out" "$WORK/err")"
fi
expect_error 1 "--fit-high 946:950 holds 3 points of the heating branch of sample 1" \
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
# The records of ../shared/data/real prepared as a user prepares them, with zornikat-import at its
# default 960 points, at 480 and at 300, and with the converter of tests/tools. The automatic
# temperatures of each transformation agree across the four within 5 degrees; the fit windows lie
# outside it (the fraction within 3% of 0 all over the parent's window, of 1 all over the
# product's); and the microalloyed steel cooled at 1 degree/s starts to transform where its curve
# leaves the austenite line, between 715 and 735 degrees, though its temperature runs backwards
# by up to 4 degrees in the middle of the transformation.
REAL=$SRC/../shared/data/real
IMPORT=$BUILD/zornikat-import
if [ ! -d "$REAL" ]; then
  echo "skipped: the real records are not there ($REAL)"
else
  #   name | file | zornikat-import options | converter options | branches that transform
  records=(
    "sa540|sa540-820-0.1.asc|--temperature 2 --change 3 --unit um --length 10|--temperature 1 --length 2 --unit um|heating cooling"
    "cc1|ma-steel-cc1.csv|--unit um --length 10|--time 0 --temperature 1 --length 2 --unit um|heating cooling"
    "cc10|ma-steel-cc10.csv|--unit um --length 10|--time 0 --temperature 1 --length 2 --unit um|heating cooling"
    "zry4h|zry4-heating.asc|--time 2 --temperature 3 --change 4 --unit percent|--time 1 --temperature 2 --length 3 --unit percent|heating"
    "zry4c|zry4-cooling.asc|--time 2 --temperature 3 --change 4 --unit percent|--time 1 --temperature 2 --length 3 --unit percent|cooling"
  )
  mkdir -p "$WORK/real"
  for record in "${records[@]}"; do
    IFS='|' read -r name file import_options convert_options branches <<<"$record"
    prepared=1
    for points in 960 480 300; do
      # shellcheck disable=SC2086
      "$IMPORT" "$REAL/$file" $import_options --points "$points" -o "$WORK/real/$name-$points.znk" \
        2>"$WORK/err" || { fail "zornikat-import $file --points $points: $(cat "$WORK/err")"; prepared=0; }
    done
    # shellcheck disable=SC2086
    /usr/bin/python3 "$SRC/tests/tools/real_to_znk.py" "$REAL/$file" "$WORK/real/$name-converter.znk" \
      $convert_options 2>"$WORK/err" || { fail "real_to_znk.py $file: $(cat "$WORK/err")"; prepared=0; }
    [ "$prepared" = 1 ] || continue
    for prep in 960 480 300 converter; do
      "$EXPORT" "$WORK/real/$name-$prep.znk" --sample 1 --events --fraction - \
        >"$WORK/real/$name-$prep.out" 2>&1 || fail "zornikat-export $name-$prep.znk --events: $(head -3 "$WORK/real/$name-$prep.out")"
    done
    if python3 - "$WORK/real" "$name" "$branches" >"$WORK/problems" <<'PYEOF'; then
import sys

folder, name, branches = sys.argv[1], sys.argv[2], sys.argv[3].split()
preps = ["960", "480", "300", "converter"]
keys = ["start", "mid", "finish", "offset.start", "offset.finish"]
problems = []
values = {}
for prep in preps:
    rows, found = [], {}
    for line in open(f"{folder}/{name}-{prep}.out"):
        line = line.strip()
        if "=" in line:
            key, value = line.split("=", 1)
            found[key] = value
        elif line and not line.startswith("i,"):
            i, t, branch, fraction, _ = line.split(",")
            if fraction:
                rows.append((branch, float(t), float(fraction)))
    for branch in branches:
        missing = [k for k in keys + ["fit.low", "fit.high"] if f"{branch}.{k}" not in found]
        if missing:
            problems.append(f"{prep} points: no {branch} {' '.join(missing)}")
            continue
        for k in keys:
            values.setdefault((branch, k), []).append((prep, float(found[f"{branch}.{k}"])))
        # The parent is the low-temperature phase on heating and the high one on cooling.
        for window, target in (("fit.low", 0), ("fit.high", 1)):
            if branch == "cooling":
                target = 1 - target
            low, high = map(float, found[f"{branch}.{window}"].split(":"))
            worst = max((abs(f - target) for b, t, f in rows if b == branch and low <= t <= high),
                        default=None)
            if worst is None or worst > 0.03:
                problems.append(f"{prep} points: {branch} fraction {worst} off {target} over {low}:{high}")
for (branch, key), got in values.items():
    numbers = [v for _, v in got]
    if max(numbers) - min(numbers) > 5:
        problems.append(f"{branch}.{key} across the preparations: {got}")
if name == "cc1":
    for prep, start in values.get(("cooling", "start"), []):
        if not 715 <= start <= 735:
            problems.append(f"{prep} points: cooling.start={start}, not within 715..735")
if problems:
    print("; ".join(problems))
    sys.exit(1)
PYEOF
      pass "$file: the same temperatures within 5 degrees at 960, 480 and 300 points and from the converter; windows outside the transformation"
    else
      fail "$file across the preparations: $(cat "$WORK/problems")"
    fi
  done
fi

# --- Option errors: one line; a value that is no number is a wrong command line (2), numbers that
# do not fit together or a window the run cannot use are an error (1) -----------------------
expect_error 1 "--cte 500:100: the first number must be below the second" "$DATA" --sample 1 --cte 500:100
expect_error 1 "--cte 100:100" "$DATA" --sample 1 --cte 100:100
expect_error 1 "--fit-low 300:200" "$DATA" --sample 1 --events --fit-low 300:200
expect_error 1 "--fit-low 1000:1100 holds 0 points of the heating branch" "$DATA" --sample 1 --events --fit-low 1000:1100
expect_error 1 "--fit-high 960:990 holds 0 points" "$DATA" --sample 1 --fraction "$WORK/f.csv" --fit-high 960:990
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
for option in --events --cte --ref --fit-low --fit-high --levels --offset --fraction "--sample all"; do
  grep -qF -- "$option" "$WORK/out" || missing="$missing $option"
done
if [ "$rc" = 0 ] && [ -z "$missing" ]; then pass "--help names the methods' options"; else fail "--help lacks$missing"; fi

finish "all methods CLI checks passed"
