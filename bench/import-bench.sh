#!/usr/bin/env bash
# Whole-process time of zornikat-import on the largest real record (sa540-820-0.1.asc: 23 000
# lines, 1 MB), beside a Python csv reader of the same two columns (bench/read_instrument.py)
# and the bare start of that Python.
#
#   bash bench/import-bench.sh [RUNS]     (RUNS rounds, 7 when not given; at least 5)
#
# The commands run in turns, one run of each per round, so that a busy machine slows all of them
# alike. Python is started as its interpreter itself, not through a wrapper script on the PATH
# (pyenv's shim costs more than the whole import). Prints medians, the ratio and the peak
# resident memory; exits with status 1 when the import is not at least 20 times faster.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZK_BENCH_BUILD:-$root/build}"
runs="${1:-7}"
record="$root/../shared/data/real/sa540-820-0.1.asc"
if [ "$runs" -lt 5 ]; then
  echo "import-bench: at least 5 runs" >&2
  exit 2
fi
if [ ! -f "$record" ]; then
  echo "import-bench: skipped: $record is not there"
  exit 0
fi
for tool in hyperfine /usr/bin/time python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "import-bench: $tool is missing (scripts/bootstrap installs it)" >&2
    exit 2
  fi
done

import_tool="$build/zornikat-import"
if [ ! -x "$import_tool" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" --target zornikat-import
fi
python="$(python3 -c 'import sys; print(sys.executable)')"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
out="$work/out.znk"
options=(--temperature 2 --change 3 --unit um --length 10)

# hyperfine splits a command as a shell would, so paths are quoted for it.
q_import="$(printf %q "$import_tool")"
q_record="$(printf %q "$record")"
q_out="$(printf %q "$out")"
q_python="$(printf %q "$python")"
q_reader="$(printf %q "$root/bench/read_instrument.py")"
cmds=("$q_import $q_record ${options[*]} -o $q_out" "$q_python $q_reader $q_record 2 3"
  "$q_python -c pass")
for ((round = 0; round <= runs; round++)); do
  i=0
  for cmd in "${cmds[@]}"; do
    # Round 0 only warms the page cache and is not kept.
    if [ "$round" -eq 0 ]; then
      rm -f "$out"
      eval "$cmd" >/dev/null 2>&1
    else
      hyperfine -N --runs 1 --style none --prepare "rm -f $q_out" \
        --export-json "$work/$i.$round.json" "$cmd" >/dev/null 2>&1
    fi
    i=$((i + 1))
  done
done
rm -f "$out"
kb="$(/usr/bin/time -v "$import_tool" "$record" "${options[@]}" -o "$out" 2>&1 >/dev/null |
  awk -F': ' '/Maximum resident set size/ {print $2}')"

python3 - "$work" "$runs" "$kb" "$(stat -c %s "$record")" "$python" <<'EOF'
import json
import statistics
import sys

work, runs, kb, size, python = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]

def median(i):
    times = []
    for r in range(1, runs + 1):
        with open(f"{work}/{i}.{r}.json") as f:
            times.extend(json.load(f)["results"][0]["times"])
    return statistics.median(times)

ours, py, start = (median(i) for i in range(3))
print(f"record: sa540-820-0.1.asc, {size / 1e6:.1f} MB; {runs} runs of each command, medians; "
      f"Python is {python}")
print(f"{'command':<44} {'import':>9} {'python':>9} {'py start':>9} {'py/':>6} {'peak RSS':>9}")
print(f"{'zornikat-import RECORD ... -o OUT':<44} {ours * 1e3:7.1f}ms {py * 1e3:7.1f}ms "
      f"{start * 1e3:7.1f}ms {py / ours:5.1f}x {kb / 1024:7.1f}MB")
if py / ours < 20:
    print(f"MISSED zornikat-import: only {py / ours:.1f} times faster than Python (target 20)")
    sys.exit(1)
EOF
