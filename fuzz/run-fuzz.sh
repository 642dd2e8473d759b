#!/usr/bin/env bash
# Fuzzes the data file handling for SECONDS seconds (60 when not given) with libFuzzer, under
# AddressSanitizer and UndefinedBehaviorSanitizer, in its own build tree (build-fuzz).
#
#   bash fuzz/run-fuzz.sh SECONDS
#
# The corpus starts from the test fixtures and the examples; the largest accepted file (960
# samples of 960 points) is run through the target once before the timed run. Exits non-zero on a
# finding, which libFuzzer writes to build-fuzz/fuzz-findings/.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="${ZK_FUZZ_BUILD:-$root/build-fuzz}"
generator=()
if command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" "${generator[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZK_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target zornikat_fuzz
target="$build/zornikat_fuzz"

# Seeds are copied fresh each time; what the fuzzer finds on its way stays in corpus/ and is
# reused by the next run.
seeds="$build/fuzz-seeds"
corpus="$build/fuzz-corpus"
findings="$build/fuzz-findings"
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus" "$findings"
n=0
while IFS= read -r -d '' file; do
  n=$((n + 1))
  cp "$file" "$seeds/seed-$n-$(basename "$file")"
done < <(find "$root/tests/data" "$root/examples" -type f -size -1024k \
  ! -name '*.py' ! -name '*.png' -print0 2>/dev/null)

big="$build/fuzz-big.znk"
if [ ! -f "$big" ]; then
  python3 "$root/examples/generate_demo.py" --big "$big"
fi
echo "run-fuzz: the largest accepted file, once"
"$target" -rss_limit_mb=4096 -timeout=600 "$big"

log="$build/fuzz.log"
echo "run-fuzz: $seconds s from $n seeds (log in $log)"
set +e
"$target" "$corpus" "$seeds" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1
status=$?
set -e
runs="$(awk '/stat::number_of_executed_units/ {print $2}' "$log")"
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log"
  echo "run-fuzz: FINDING after ${runs:-?} runs (status $status); inputs in $findings" >&2
  exit 1
fi
grep -E '^#[0-9]+.*(DONE|pulse)' "$log" | tail -n 1 || true
echo "run-fuzz: ${runs:-?} runs in $seconds s, no finding; corpus of $(find "$corpus" -type f | wc -l) inputs"
