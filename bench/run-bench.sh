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
# ratios and the peak resident memory as a table, and exits with status 1 when a target is
# missed (each one named on a MISSED line).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZK_BENCH_BUILD:-$root/build}"
runs="${1:-11}"
if [ "$runs" -lt 7 ]; then
  echo "run-bench: at least 7 runs" >&2
  exit 2
fi
# pandas is Debian's python3-pandas, under the system's interpreter.
python=/usr/bin/python3

for tool in hyperfine /usr/bin/time "$python"; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "run-bench: $tool is missing (scripts/bootstrap installs it)" >&2
    exit 2
  fi
done

if [ ! -x "$build/zornikat-export" ] || [ ! -x "$build/zk-bench-loads" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" --target zornikat-export zk-bench-loads
fi

work="$(mktemp -d)"
missed=0
# A missed target makes the status 1; a command that fails keeps its own status.
trap 'code=$?; rm -rf "$work"; [ "$code" = 0 ] && code=$missed; exit "$code"' EXIT
big="$work/big.znk"
"$python" "$root/examples/generate_demo.py" --big "$big"

# hyperfine splits a command as a shell would, so paths are quoted for it.
q() { printf %q "$1"; }
export_tool="$(q "$build/zornikat-export") $(q "$big")"
loads="$(q "$build/zk-bench-loads") $(q "$big")"
wc_l="wc -l $(q "$big")"
csv="$python $(q "$root/bench/read_fields.py") $(q "$big")"
pandas="$python $(q "$root/bench/read_pandas.py") $(q "$big")"
png="$(q "$work/plot.png")"

# One comparison: a label, then its commands, each one string that hyperfine runs without a
# shell, discarding the output. Leaves one JSON file per command and round. Each round begins
# with the next command, so that none always runs in the caches the one before it warmed (or
# after a Python process that cleared them).
measure() {
  local label="$1"
  shift
  local cmds=("$@")
  local n=${#cmds[@]}
  local i k round
  for ((round = 0; round <= runs; round++)); do
    for ((k = 0; k < n; k++)); do
      i=$(((round + k) % n))
      if [ "$round" -eq 0 ]; then
        eval "${cmds[$i]}" >/dev/null
      else
        hyperfine -N --runs 1 --style none --export-json "$work/$label.$i.$round.json" \
          "${cmds[$i]}" >/dev/null
      fi
    done
  done
}

measure list "$export_tool --list" "$wc_l" "$csv --list" "$pandas --list"
measure sample "$export_tool --sample 960 --csv /dev/null" "$wc_l" "$csv --sample 960" \
  "$pandas --sample 960"
measure png "$export_tool --sample 960 --corrected --curvature --png $png" "$wc_l"
measure every "$loads" "$export_tool --list"

# Peak resident set size in kilobytes, from GNU time.
peak_kb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}
{
  peak_kb "$build/zornikat-export" "$big" --list
  peak_kb "$build/zornikat-export" "$big" --sample 960 --csv /dev/null
  peak_kb "$build/zornikat-export" "$big" --sample 960 --corrected --curvature --png "$work/plot.png"
  peak_kb "$build/zk-bench-loads" "$big"
} >"$work/peak"

"$python" "$root/bench/report.py" "$work" "$runs" "$(stat -c %s "$big")" || missed=1
bash "$root/bench/methods-bench.sh" "$runs"
bash "$root/bench/import-bench.sh" "$runs"
