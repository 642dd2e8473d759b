#!/usr/bin/env bash
# Whole-process time of zornikat-import on the largest real record (sa540-820-0.1.asc: 23 000
# lines, 1 MB), beside a Python csv reader of the same two columns (bench/read_instrument.py)
# and the bare start of that Python; then its time and peak memory on a long logging run of 3
# million points (bench/make_long_record.py, 80 MB) beside `wc -l` on the same file.
#
#   bash bench/import-bench.sh [RUNS]     (RUNS rounds, 7 when not given; at least 5)
#
# The commands run in turns, one run of each per round, so that a busy machine slows all of them
# alike. Prints medians, the ratios and the peak resident memory, each with its target and met or
# missed: the import at least 20 times faster than Python on the real record; on the long run at
# most 10 times `wc -l`, in at most 32 bytes a point and a fixed 16 MB. The status is 0 unless a
# command failed.
set -euo pipefail

name=import-bench
runs="${1:-7}"
# shellcheck source=bench_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/bench_lib.sh"
require_runs 5
require_tools hyperfine /usr/bin/time "$python"
ensure_built zornikat-import

out="$work/out.znk"
# The import refuses to write over its output: each run starts without one.
prepare="rm -f $(q "$out")"

record="$root/../shared/data/real/sa540-820-0.1.asc"
if [ ! -f "$record" ]; then
  echo "$name: the real record is not there ($record): its comparison skipped"
else
  options=(--length 10)
  measure import "$(q "$build/zornikat-import") $(q "$record") ${options[*]} -o $(q "$out")" \
    "$python $(q "$root/bench/read_instrument.py") $(q "$record") 2 3" "$python -c pass"
  rm -f "$out"
  kb="$(peak_kb "$build/zornikat-import" "$record" "${options[@]}" -o "$out")"
  "$python" - "$root/bench" "$work" "$runs" "$kb" "$(stat -c %s "$record")" "$python" <<'PY'
import sys

sys.path.insert(0, sys.argv[1])
import table
from medians import median

work, runs, kb, size, python = sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6]
ours, py, start = (median(work, "import", i, runs) for i in range(3))
print(f"record: sa540-820-0.1.asc, {size / 1e6:.1f} MB; {runs} runs of each command, medians; "
      f"Python is {python}, whose bare start takes {start * 1e3:.1f} ms")
print()
table.header()
missed = [
    table.row("`zornikat-import RECORD --length 10 -o OUT`", ours * 1e3, "Python csv", py * 1e3,
              "at least 20 faster", at_least_faster=20.0),
]
print(f"| peak resident memory | {kb / 1024:.1f} MB | | | | none | - |")
table.summary(missed)
PY
fi

# The long logging run: the time against reading the file's lines at all, and the memory against
# 32 bytes a point and a fixed 16 MB.
long="$work/long.csv"
"$python" "$root/bench/make_long_record.py" "$long"
points=$(($(wc -l <"$long") - 1))
measure long "$(q "$build/zornikat-import") $(q "$long") --length 10 -o $(q "$out")" \
  "wc -l $(q "$long")"
rm -f "$out"
kb="$(peak_kb "$build/zornikat-import" "$long" --length 10 -o "$out")"
"$python" - "$root/bench" "$work" "$runs" "$kb" "$(stat -c %s "$long")" "$points" <<'PY'
import sys

sys.path.insert(0, sys.argv[1])
import table
from medians import median

work, runs, kb, size, points = sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
ours, wc = (median(work, "long", i, runs) for i in range(2))
bound = (32 * points + 16 * 2**20) / 1024
print(f"record: a logging run of {points} points, {size / 1e6:.1f} MB; {runs} runs of each "
      f"command, medians")
print()
table.header()
missed = [
    table.row("`zornikat-import LONG --length 10 -o OUT`", ours * 1e3, "`wc -l`", wc * 1e3,
              "at most 10", at_most=10.0),
    table.limit_row(f"peak resident memory ({kb * 1024 / points:.1f} B a point)", kb / 1024, "MB",
                    f"at most {bound / 1024:.1f} MB (32 B a point and 16 MB)", kb <= bound),
]
table.summary(missed)
PY
