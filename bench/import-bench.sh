#!/usr/bin/env bash
# Whole-process time of zornikat-import on the largest real record (sa540-820-0.1.asc: 23 000
# lines, 1 MB), beside a Python csv reader of the same two columns (bench/read_instrument.py)
# and the bare start of that Python; then its time and peak memory on a long logging run of 3
# million points (bench/make_long_record.py, 80 MB) beside `wc -l` on the same file.
#
#   bash bench/import-bench.sh [RUNS]     (RUNS rounds, 7 when not given; at least 5)
#
# The commands run in turns, one run of each per round, so that a busy machine slows all of them
# alike. Prints medians, the ratios and the peak resident memory (bench/import_report.py), each
# with its target and met or missed: the import at least 20 times faster than Python on the real
# record; on the long run at most 10 times `wc -l`, in at most 32 bytes a point and a fixed 16 MB.
# The status is 0 unless a command failed.
set -euo pipefail

name=import-bench
runs="${1:-7}"
# shellcheck source=bench_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/bench_lib.sh"
require_runs 5
require_tools hyperfine /usr/bin/time "$python"
ensure_built zornikat-import

out="$work/out.znk"
# The import refuses to write over its output: each run starts without one.
prepare="rm -f $(q "$out")"

record="$root/../shared/data/real/sa540-820-0.1.asc"
if [ ! -f "$record" ]; then
  echo "$name: the real record is not there ($record): its comparison skipped"
else
  options=(--length 10)
  measure import "$(q "$build/zornikat-import") $(q "$record") ${options[*]} -o $(q "$out")" \
    "$python $(q "$root/bench/read_instrument.py") $(q "$record") 2 3" "$python -c pass"
  rm -f "$out"
  kb="$(peak_kb "$build/zornikat-import" "$record" "${options[@]}" -o "$out")"
  "$python" "$root/bench/import_report.py" record "$work" "$runs" "$kb" "$(stat -c %s "$record")" \
    "$python"
fi

# The long logging run: the time against reading the file's lines at all, and the memory against
# 32 bytes a point and a fixed 16 MB.
long="$work/long.csv"
"$python" "$root/bench/make_long_record.py" "$long"
points=$(($(wc -l <"$long") - 1))
measure long "$(q "$build/zornikat-import") $(q "$long") --length 10 -o $(q "$out")" \
  "wc -l $(q "$long")"
rm -f "$out"
kb="$(peak_kb "$build/zornikat-import" "$long" --length 10 -o "$out")"
"$python" "$root/bench/import_report.py" long "$work" "$runs" "$kb" "$(stat -c %s "$long")" \
  "$points"
