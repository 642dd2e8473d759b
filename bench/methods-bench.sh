#!/usr/bin/env bash
# The methods of dilatometry on every sample of the largest file the program accepts (960 samples
# of 960 points): `zornikat-export BIG --sample all --events` against the Python csv reader of the
# same fields (bench/read_fields.py, reading the whole file), in turns in the same run, so that a
# busy machine slows both alike. Prints the medians and the ratio; there is no target.
#
#   bash bench/methods-bench.sh [RUNS]     (RUNS rounds, 7 when not given; at least 5)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZK_BENCH_BUILD:-$root/build}"
runs="${1:-7}"
if [ "$runs" -lt 5 ]; then
  echo "methods-bench: at least 5 runs" >&2
  exit 2
fi
for tool in hyperfine python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "methods-bench: $tool is missing (scripts/bootstrap installs it)" >&2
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

# hyperfine splits a command as a shell would, so paths are quoted for it.
q_export="$(printf %q "$export_tool")"
q_big="$(printf %q "$big")"
q_reader="$(printf %q "$root/bench/read_fields.py")"
commands=("$q_export $q_big --sample all --events" "python3 $q_reader $q_big --list")
for ((round = 0; round <= runs; round++)); do
  i=0
  for cmd in "${commands[@]}"; do
    # Round 0 only warms the page cache and is not kept.
    if [ "$round" -eq 0 ]; then
      eval "$cmd" >/dev/null
    else
      hyperfine -N --runs 1 --style none --export-json "$work/methods.$i.$round.json" \
        "$cmd" >/dev/null
    fi
    i=$((i + 1))
  done
done

python3 - "$work" "$runs" <<'EOF'
import json
import statistics
import sys

work, runs = sys.argv[1], int(sys.argv[2])


def median(i):
    times = []
    for r in range(1, runs + 1):
        with open(f"{work}/methods.{i}.{r}.json") as f:
            times.extend(json.load(f)["results"][0]["times"])
    return statistics.median(times)


ours, py = median(0), median(1)
print(f"methods: {runs} runs of each command, medians")
print(f"{'command':<44} {'export':>9} {'python':>9} {'py/':>6}")
print(f"{'zornikat-export BIG --sample all --events':<44} {ours * 1e3:7.1f}ms {py * 1e3:7.1f}ms "
      f"{py / ours:5.2f}x")
EOF
