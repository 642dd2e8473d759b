#!/usr/bin/env bash
# Whole-process time of zornikat-import on the largest real record (sa540-820-0.1.asc: 23 000
# lines, 1 MB), beside a Python csv reader of the same two columns (bench/read_instrument.py)
# and the bare start of that Python.
#
#   bash bench/import-bench.sh [RUNS]     (RUNS rounds, 7 when not given; at least 5)
#
# The commands run in turns, one run of each per round, so that a busy machine slows all of them
# alike. Prints medians, the ratio and the peak resident memory; exits with status 1 when the
# import is not at least 20 times faster.
set -euo pipefail

name=import-bench
runs="${1:-7}"
# shellcheck source=bench_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/bench_lib.sh"
require_runs 5
record="$root/../shared/data/real/sa540-820-0.1.asc"
if [ ! -f "$record" ]; then
  echo "$name: skipped: $record is not there"
  exit 0
fi
require_tools hyperfine /usr/bin/time "$python"
ensure_built zornikat-import

out="$work/out.znk"
options=(--temperature 2 --change 3 --unit um --length 10)
# The import refuses to write over its output: each run starts without one.
prepare="rm -f $(q "$out")"
measure import "$(q "$build/zornikat-import") $(q "$record") ${options[*]} -o $(q "$out")" \
  "$python $(q "$root/bench/read_instrument.py") $(q "$record") 2 3" "$python -c pass"
rm -f "$out"
kb="$(peak_kb "$build/zornikat-import" "$record" "${options[@]}" -o "$out")"

"$python" - "$root/bench" "$work" "$runs" "$kb" "$(stat -c %s "$record")" "$python" <<'PY'
import sys

sys.path.insert(0, sys.argv[1])
from medians import median

work, runs, kb, size, python = sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6]
ours, py, start = (median(work, "import", i, runs) for i in range(3))
print(f"record: sa540-820-0.1.asc, {size / 1e6:.1f} MB; {runs} runs of each command, medians; "
      f"Python is {python}")
print(f"{'command':<44} {'import':>9} {'python':>9} {'py start':>9} {'py/':>6} {'peak RSS':>9}")
print(f"{'zornikat-import RECORD ... -o OUT':<44} {ours * 1e3:7.1f}ms {py * 1e3:7.1f}ms "
      f"{start * 1e3:7.1f}ms {py / ours:5.1f}x {kb / 1024:7.1f}MB")
if py / ours < 20:
    print(f"MISSED zornikat-import: only {py / ours:.1f} times faster than Python (target 20)")
    sys.exit(1)
PY
