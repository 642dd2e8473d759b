#!/usr/bin/env bash
# Whole-process times of zornikat-plot: a figure of seven samples with `--panel alpha --events`
# (as PNG, SVG and PDF), and the CCT diagram of seven files with its table, each beside `wc -l`
# on the same files. The runs are made by tests/plot_fixtures.py: seven cooling rates from
# 0.1 to 100 °C/s, 960 points each, with their times.
#
#   bash bench/plot-bench.sh [RUNS]     (RUNS rounds, 7 when not given; at least 5)
#
# The commands run in turns, one run of each per round, so that a busy machine slows all of them
# alike. Prints medians and ratios, each figure with its target (under 100 ms) and met or missed;
# the status is 0 unless a command failed.
set -euo pipefail

name=plot-bench
runs="${1:-7}"
# shellcheck source=bench_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/bench_lib.sh"
require_runs 5
require_tools hyperfine "$python"
ensure_built zornikat-plot

rates=0.1,0.3,1,3,10,30,100
"$python" "$root/tests/plot_fixtures.py" series "$work/runs" --rates "$rates" --one seven.znk
"$python" "$root/tests/plot_fixtures.py" series "$work/runs" --rates "$rates"
seven="$work/runs/seven.znk"
files=()
for rate in ${rates//,/ }; do files+=("$work/runs/rate-$rate.znk"); done
quoted_files=""
for f in "${files[@]}"; do quoted_files+=" $(q "$f")"; done

plot="$(q "$build/zornikat-plot")"
for format in png svg pdf; do
  measure "figure-$format" "$plot $(q "$seven") -o $(q "$work/figure.$format") --panel alpha --events" \
    "wc -l $(q "$seven")"
done
measure cct "$plot --cct$quoted_files -o $(q "$work/cct.png") --csv $(q "$work/cct.csv")" \
  "wc -l$quoted_files"

"$python" - "$root/bench" "$work" "$runs" <<'PY'
import sys

sys.path.insert(0, sys.argv[1])
import table
from medians import median

work, runs = sys.argv[2], int(sys.argv[3])
print(f"zornikat-plot: {runs} runs of each command, medians; seven runs of 960 points")
print()
table.header()
missed = []
for label, what in (("figure-png", "7 samples `--panel alpha --events -o F.png`"),
                    ("figure-svg", "7 samples `--panel alpha --events -o F.svg`"),
                    ("figure-pdf", "7 samples `--panel alpha --events -o F.pdf`"),
                    ("cct", "`--cct` 7 files `-o F.png --csv T.csv`")):
    ours, wc = median(work, label, 0, runs) * 1e3, median(work, label, 1, runs) * 1e3
    missed.append(table.row(what, ours, "`wc -l`", wc, "under 100 ms", met=ours < 100))
table.summary(missed)
PY
