#!/usr/bin/env bash
# The methods of dilatometry on every sample of the largest file the program accepts (960 samples
# of 960 points): `zornikat-export BIG --sample all --events` against the Python csv reader of the
# same fields (bench/read_fields.py, reading the whole file), in turns in the same run, so that a
# busy machine slows both alike. Prints the medians and the ratio in the table of every benchmark;
# there is no target.
#
#   bash bench/methods-bench.sh [RUNS] [BIG]     (RUNS rounds, 7 when not given; at least 5;
#                                                 BIG the file, written afresh when not given)
set -euo pipefail

name=methods-bench
runs="${1:-7}"
# shellcheck source=bench_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/bench_lib.sh"
require_runs 5
require_tools hyperfine "$python"
ensure_built zornikat-export

big="${2:-$work/big.znk}"
[ -f "$big" ] || "$python" "$root/examples/generate_demo.py" --big "$big"

measure methods "$(q "$build/zornikat-export") $(q "$big") --sample all --events" \
  "$python $(q "$root/bench/read_fields.py") $(q "$big") --list"

"$python" - "$root/bench" "$work" "$runs" <<'PY'
import sys

sys.path.insert(0, sys.argv[1])
import table
from medians import median

work, runs = sys.argv[2], int(sys.argv[3])
ours, py = median(work, "methods", 0, runs), median(work, "methods", 1, runs)
print(f"methods: {runs} runs of each command, medians")
print()
table.header()
table.row("`zornikat-export BIG --sample all --events`", ours * 1e3, "csv script", py * 1e3,
          "none")
print()
PY
