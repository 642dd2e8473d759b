#!/usr/bin/env bash
# Whole-process times on the largest file the programs accept (960 samples of 960 points): the
# export tool's list, one sample as CSV, one sample as a curvature picture, and every sample
# loaded in turn (zk-bench-loads, as a batch export does), beside `wc -l` on the same file, a
# Python csv reader of the same fields and pandas.read_csv.
#
#   bash bench/run-bench.sh [RUNS]     (RUNS rounds, 11 when not given; at least 7)
#
# The commands of each comparison run in turns, one run of each per round, so that a busy
# machine slows all of them alike; round 0 only warms the page cache. Prints the medians, the
# ratios and the peak resident memory as a table, each figure with its target and met or missed
# (each missed one named again on a MISSED line); then the methods', the import's and the
# figures' benchmarks. The status is 0 unless a command failed: a missed target is a finding.
set -euo pipefail

name=run-bench
runs="${1:-11}"
# shellcheck source=bench_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/bench_lib.sh"
require_runs 7
require_tools hyperfine /usr/bin/time "$python"
ensure_built zornikat-export zk-bench-loads

big="$work/big.znk"
"$python" "$root/examples/generate_demo.py" --big "$big"

export_tool="$(q "$build/zornikat-export") $(q "$big")"
loads="$(q "$build/zk-bench-loads") $(q "$big")"
wc_l="wc -l $(q "$big")"
csv="$python $(q "$root/bench/read_fields.py") $(q "$big")"
pandas="$python $(q "$root/bench/read_pandas.py") $(q "$big")"
png="$(q "$work/plot.png")"

measure list "$export_tool --list" "$wc_l" "$csv --list" "$pandas --list"
measure sample "$export_tool --sample 960 --csv /dev/null" "$wc_l" "$csv --sample 960" \
  "$pandas --sample 960"
measure png "$export_tool --sample 960 --corrected --curvature --png $png" "$wc_l"
measure every "$loads" "$export_tool --list"

{
  peak_kb "$build/zornikat-export" "$big" --list
  peak_kb "$build/zornikat-export" "$big" --sample 960 --csv /dev/null
  peak_kb "$build/zornikat-export" "$big" --sample 960 --corrected --curvature --png "$work/plot.png"
  peak_kb "$build/zk-bench-loads" "$big"
} >"$work/peak"

"$python" "$root/bench/report.py" "$work" "$runs" "$(stat -c %s "$big")"
bash "$root/bench/methods-bench.sh" "$runs" "$big"
bash "$root/bench/import-bench.sh" "$runs"
bash "$root/bench/plot-bench.sh" "$runs"
