#!/usr/bin/env bash
# What every tool writes goes through a temporary file and a rename: a disk that fills in the
# middle (a file size limit stands in for it) leaves no file cut in the middle, no temporary file,
# the old file as it was, exit status 1 and one line. And what the tools print in common: one
# decimal never "-0.0".
set -u
BUILD=$(cd "$1" && pwd)
SRC=$(cd "$2" && pwd)
EXPORT=$BUILD/zornikat-export
IMPORT=$BUILD/zornikat-import
PLOT=$BUILD/zornikat-plot
METHODS=$SRC/tests/data/methods/methods.znk
PROGRAM=$EXPORT
# shellcheck source=tools/cli_lib.sh
. "$SRC/tests/tools/cli_lib.sh"
require_built "$EXPORT" "$IMPORT" "$PLOT"

# An instrument file of a few hundred points, its lowest temperature -0.04.
{
  echo "time,temperature,change"
  for i in $(seq 0 399); do
    printf '%d,%s,%s\n' "$i" "$(awk -v i="$i" 'BEGIN { printf "%.2f", -0.04 + i * 0.5 }')" \
      "$(awk -v i="$i" 'BEGIN { printf "%.3f", i * 0.01 }')"
  done
} >"$WORK/run.csv"

# limited WHAT OUT COMMAND...: run under a file size limit of 1 KB, far below what OUT needs.
limited() {
  local what=$1 out=$2
  shift 2
  mkdir -p "$WORK/full"
  rm -rf "${WORK:?}/full/"* "$WORK/full/".[!.]* 2>/dev/null
  if [ -n "${OLD:-}" ]; then printf '%s' "$OLD" >"$WORK/full/$out"; fi
  (
    ulimit -f 1
    trap '' XFSZ
    cd "$WORK/full" && "$@" >"$WORK/out" 2>"$WORK/err"
  )
  rc=$?
  local left lines
  left=$(cd "$WORK/full" && ls -A | grep -vx "$out")
  lines=$(wc -l <"$WORK/err")
  local kept=yes
  if [ -n "${OLD:-}" ]; then
    [ "$(cat "$WORK/full/$out" 2>/dev/null)" = "$OLD" ] || kept=no
  elif [ -e "$WORK/full/$out" ]; then
    kept=no
  fi
  if [ "$rc" = 1 ] && [ "$lines" = 1 ] && grep -q "cannot write $out: File too large" "$WORK/err" &&
    [ -z "$left" ] && [ "$kept" = yes ]; then
    pass "$what on a full disk: status 1, one line, nothing half written${OLD:+, the old file kept}"
  else
    fail "$what on a full disk: status $rc, left [$left], $out kept: $kept, $(cat "$WORK/err")"
  fi
}

for OLD in "" "the file before"; do
  limited "export --fraction" frac.csv "$EXPORT" "$METHODS" --sample 1 --fraction frac.csv
  limited "export --csv" curve.csv "$EXPORT" "$METHODS" --sample 1 --csv curve.csv
  limited "export --png" plot.png "$EXPORT" "$METHODS" --sample 1 --png plot.png
  limited "plot" fig.png "$PLOT" "$METHODS:1" -o fig.png
done
OLD=""
limited "import" run.znk "$IMPORT" "$WORK/run.csv" -o run.znk --unit um --length 10

# A device cannot be replaced: it is written where it is, and its error is the tool's line.
run "$METHODS" --sample 1 --fraction /dev/full
check_error "export --fraction /dev/full" 1 "cannot write /dev/full: No space left on device" &&
  pass "export --fraction /dev/full: status 1, one line"
run "$METHODS" --sample 1 --png /dev/null --csv /dev/null
if [ "$rc" = 0 ] && [ -c /dev/null ] && [ ! -s "$WORK/err" ]; then
  pass "export to /dev/null writes into the device and leaves it one"
else
  fail "export to /dev/null: status $rc, $(cat "$WORK/err")"
fi

# A run that starts at -0.04 degrees starts at 0.0, not at -0.0.
"$IMPORT" "$WORK/run.csv" -o "$WORK/run.znk" --unit um --length 10 2>"$WORK/err"
rc=$?
if [ "$rc" = 0 ] && grep -q " 0.0 to 199.5 " "$WORK/err" && ! grep -q -- "-0\.0" "$WORK/err"; then
  pass "import: a lowest temperature of -0.04 is 0.0"
else
  fail "import of a run from -0.04: status $rc, $(cat "$WORK/err")"
fi

finish
