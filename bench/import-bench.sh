#!/usr/bin/env bash
# Whole-process time of zornikat-import on the largest real record (sa540-820-0.1.asc: 23 000
# lines, 1 MB), beside a Python csv reader of the same two columns (bench/read_instrument.py)
# and the bare start of that Python; then its time and peak memory on a long logging run of 3
# million points (bench/make_long_record.py, 80 MB) beside `wc -l` on the same file.
#
#   bash bench/import-bench.sh [RUNS]     (RUNS rounds, 7 when not given; at least 5)
#
# The commands run in turns, one run of each per round, so that a busy machine slows all of them
# alike. Prints medians, the ratios and the peak resident memory; exits with status 1 when a
# target is missed: the import at least 20 times faster than Python on the real record; on the
# long run at most 10 times `wc -l`, in at most 32 bytes a point and a fixed 16 MB.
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
missed=0

record="$root/../shared/data/real/sa540-820-0.1.asc"
if [ ! -f "$record" ]; then
  echo "$name: the real record is not there ($record): its comparison skipped"
else
  options=(--length 10)
  measure import "$(q "$build/zornikat-import") $(q "$record") ${options[*]} -o $(q "$out")" \
    "$python $(q "$root/bench/read_instrument.py") $(q "$record") 2 3" "$python -c pass"
  rm -f "$out"
  kb="$(peak_kb "$build/zornikat-import" "$record" "${options[@]}" -o "$out")"
  "$python" - "$root/bench" "$work" "$runs" "$kb" "$(stat -c %s "$record")" "$python" <<'PY' || missed=1
import sys

sys.path.insert(0, sys.argv[1])
from medians import median

work, runs, kb, size, python = sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6]
ours, py, start = (median(work, "import", i, runs) for i in range(3))
print(f"record: sa540-820-0.1.asc, {size / 1e6:.1f} MB; {runs} runs of each command, medians; "
      f"Python is {python}")
print(f"{'command':<44} {'import':>9} {'python':>9} {'py start':>9} {'py/':>6} {'peak RSS':>9}")
print(f"{'zornikat-import RECORD --length 10 -o OUT':<44} {ours * 1e3:7.1f}ms {py * 1e3:7.1f}ms "
      f"{start * 1e3:7.1f}ms {py / ours:5.1f}x {kb / 1024:7.1f}MB")
if py / ours < 20:
    print(f"MISSED zornikat-import: only {py / ours:.1f} times faster than Python (target 20)")
    sys.exit(1)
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
"$python" - "$root/bench" "$work" "$runs" "$kb" "$(stat -c %s "$long")" "$points" <<'PY' || missed=1
import sys

sys.path.insert(0, sys.argv[1])
from medians import median

work, runs, kb, size, points = sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
ours, wc = (median(work, "long", i, runs) for i in range(2))
bound = (32 * points + 16 * 2**20) / 1024
print(f"record: a logging run of {points} points, {size / 1e6:.1f} MB; {runs} runs of each "
      f"command, medians")
print(f"{'command':<44} {'import':>9} {'wc -l':>9} {'÷ wc -l':>8} {'peak RSS':>9} {'bound':>9} "
      f"{'a point':>8}")
print(f"{'zornikat-import LONG --length 10 -o OUT':<44} {ours * 1e3:7.1f}ms {wc * 1e3:7.1f}ms "
      f"{ours / wc:7.1f}x {kb / 1024:7.1f}MB {bound / 1024:7.1f}MB {kb * 1024 / points:6.1f} B")
failed = False
if ours / wc > 10:
    print(f"MISSED zornikat-import on the long run: {ours / wc:.1f} times wc -l (target at most 10)")
    failed = True
if kb > bound:
    print(f"MISSED zornikat-import on the long run: {kb / 1024:.1f} MB, more than "
          f"{bound / 1024:.1f} MB (32 bytes a point and 16 MB)")
    failed = True
sys.exit(1 if failed else 0)
PY
exit "$missed"
