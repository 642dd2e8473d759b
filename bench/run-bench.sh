#!/usr/bin/env bash
# Whole-process times of zornikat-export on the largest file it accepts (960 samples of 960
# points), beside `wc -l` on the same file and a Python csv reader of the same fields.
#
#   bash bench/run-bench.sh [RUNS]     (RUNS rounds, 7 when not given; at least 5)
#
# The commands of each comparison run in turns, one run of each per round, so that a busy
# machine slows all of them alike. Prints medians, ratios and peak resident memory, and exits
# with status 1 when a target is missed: at most 3 times `wc -l`, at least 20 times faster than
# Python, less than 32 MB resident.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZK_BENCH_BUILD:-$root/build}"
runs="${1:-7}"
if [ "$runs" -lt 5 ]; then
  echo "run-bench: at least 5 runs" >&2
  exit 2
fi

for tool in hyperfine /usr/bin/time python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "run-bench: $tool is missing (scripts/bootstrap installs it)" >&2
    exit 2
  fi
done

export_tool="$build/zornikat-export"
if [ ! -x "$export_tool" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" --target zornikat-export
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
big="$work/big.znk"
python3 "$root/examples/generate_demo.py" --big "$big"
reader="$root/bench/read_fields.py"

# One comparison: a label, then the three commands (export, wc, python), each one string that
# hyperfine runs without a shell, discarding the output.
measure() {
  local label="$1"
  shift
  local i round
  for ((round = 0; round <= runs; round++)); do
    i=0
    for cmd in "$@"; do
      # Round 0 only warms the page cache and is not kept.
      if [ "$round" -eq 0 ]; then
        eval "$cmd" >/dev/null
      else
        hyperfine -N --runs 1 --style none --export-json "$work/$label.$i.$round.json" \
          "$cmd" >/dev/null
      fi
      i=$((i + 1))
    done
  done
}

# Peak resident set size in kilobytes, from GNU time.
peak_kb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}

# hyperfine splits a command as a shell would, so paths are quoted for it.
q_export="$(printf %q "$export_tool")"
q_big="$(printf %q "$big")"
q_reader="$(printf %q "$reader")"
list_cmds=("$q_export $q_big --list" "wc -l $q_big" "python3 $q_reader $q_big --list")
sample_cmds=("$q_export $q_big --sample 960 --csv /dev/null" "wc -l $q_big"
  "python3 $q_reader $q_big --sample 960")
measure list "${list_cmds[@]}"
measure sample "${sample_cmds[@]}"

list_kb="$(peak_kb "$export_tool" "$big" --list)"
sample_kb="$(peak_kb "$export_tool" "$big" --sample 960 --csv /dev/null)"

bash "$root/bench/methods-bench.sh" "$runs"
python3 - "$work" "$runs" "$list_kb" "$sample_kb" "$(stat -c %s "$big")" <<'EOF'
import json
import statistics
import sys

work, runs, list_kb, sample_kb, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])

def median(label, i):
    times = []
    for r in range(1, runs + 1):
        with open(f"{work}/{label}.{i}.{r}.json") as f:
            times.extend(json.load(f)["results"][0]["times"])
    return statistics.median(times)

missed = []
print(f"file: 960 samples of 960 points, {size / 1e6:.1f} MB; {runs} runs of each command, medians")
print(f"{'command':<44} {'export':>9} {'wc -l':>9} {'python':>9} {'/wc':>6} {'py/':>6} {'peak RSS':>9}")
for label, name, kb in (("list", "zornikat-export BIG --list", list_kb),
                        ("sample", "zornikat-export BIG --sample 960 --csv", sample_kb)):
    ours, wc, py = (median(label, i) for i in range(3))
    over_wc, under_py = ours / wc, py / ours
    print(f"{name:<44} {ours * 1e3:7.1f}ms {wc * 1e3:7.1f}ms {py * 1e3:7.1f}ms "
          f"{over_wc:5.1f}x {under_py:5.1f}x {kb / 1024:7.1f}MB")
    if over_wc > 3:
        missed.append(f"{name}: {over_wc:.1f} times wc -l (target at most 3)")
    if under_py < 20:
        missed.append(f"{name}: only {under_py:.1f} times faster than Python (target 20)")
    if kb >= 32 * 1024:
        missed.append(f"{name}: peak memory {kb / 1024:.1f} MB (target under 32 MB)")
for line in missed:
    print("MISSED " + line)
sys.exit(1 if missed else 0)
EOF
bash "$root/bench/import-bench.sh" "$runs"
