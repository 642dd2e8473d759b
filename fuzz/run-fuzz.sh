#!/usr/bin/env bash
# Fuzzes the data file handling, then the instrument file import, for SECONDS seconds each (60
# when not given) with libFuzzer, under AddressSanitizer and UndefinedBehaviorSanitizer, in its
# own build tree (build-fuzz).
#
#   bash fuzz/run-fuzz.sh SECONDS
#
# zornikat_fuzz: the corpus starts from the test fixtures and the examples; the largest accepted
# file (960 samples of 960 points) is run through the target once before the timed run.
# instrument_fuzz: the corpus starts from the import fixtures and the real records beside the
# repository (each behind the option bytes it needs), which are also run through whole once.
# Exits non-zero on a finding, which libFuzzer writes to build-fuzz/fuzz-findings/.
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
cmake --build "$build" -j "$(nproc)" --target zornikat_fuzz instrument_fuzz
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

# run_fuzzer TARGET CORPUS SEEDS LOG PREFIX: the timed run, its findings under PREFIX, a summary.
run_fuzzer() {
  local target=$1 corpus=$2 seeds=$3 log=$4 prefix=$5 status runs
  echo "run-fuzz: $(basename "$target"): $seconds s from $(find "$seeds" -type f | wc -l) seeds (log in $log)"
  set +e
  "$target" "$corpus" "$seeds" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$prefix" >"$log" 2>&1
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
}

run_fuzzer "$target" "$corpus" "$seeds" "$build/fuzz.log" "$findings/"

# The instrument import. Its first five bytes are options (see instrument_fuzz.cpp): each seed
# gets those that its layout needs, so that the fuzzer starts from paths that reach the end.
itarget="$build/instrument_fuzz"
iseeds="$build/fuzz-seeds-instrument"
icorpus="$build/fuzz-corpus-instrument"
rm -rf "$iseeds"
mkdir -p "$iseeds" "$icorpus"
# seed PATH OPTION-BYTES FILE [LIMIT]: the option bytes, then the file (its first LIMIT bytes).
seed() {
  local limit=${4:-60000}
  { printf "$2"; head -c "$limit" "$3"; } >"$1"
}
n=0
for file in "$root"/tests/data/import/*; do
  case "$file" in *.py | *.znk) continue ;; esac
  n=$((n + 1))
  # A sample length and 960 points; columns and unit from the file.
  seed "$iseeds/fixture-$n-$(basename "$file")" '\x20\xff\x00\x00\x00' "$file"
done
real="$root/../shared/data/real"
if [ -d "$real" ]; then
  # percent (unit 4), columns 3, 4, 2; um (unit 1) and a length, columns 2, 3 or automatic.
  wholes="$build/fuzz-whole-instrument"
  rm -rf "$wholes"
  mkdir -p "$wholes"
  for entry in 'zry4-heating.asc|\x10\xff\x03\x04\x02' 'zry4-cooling.asc|\x10\xff\x03\x04\x02' \
    'sa540-820-0.1.asc|\x24\xff\x02\x03\x00' 'ma-steel-cc1.csv|\x24\xff\x00\x00\x00' \
    'ma-steel-cc10.csv|\x25\x40\x00\x00\x00'; do
    file="$real/${entry%%|*}"
    [ -f "$file" ] || continue
    seed "$iseeds/real-$(basename "$file")" "${entry#*|}" "$file"
    seed "$wholes/$(basename "$file")" "${entry#*|}" "$file" 100000000
  done
  echo "run-fuzz: the real records whole, once"
  "$itarget" -rss_limit_mb=4096 -timeout=600 "$wholes"/*
fi

run_fuzzer "$itarget" "$icorpus" "$iseeds" "$build/fuzz-instrument.log" "$findings/instrument-"
