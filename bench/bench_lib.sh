# What the benchmark scripts share: the build to time, the tools they need, the interleaved runs
# with hyperfine and the peak memory. Sourced after `name` (the script's name for its messages)
# and `runs` are set; sets root, build, python and work (removed at exit unless the script sets
# its own trap afterwards).

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZK_BENCH_BUILD:-$root/build}"
# The system's interpreter itself, with Debian's pandas: a wrapper on the PATH such as pyenv's
# shim would add its own start to every Python run and flatter the ratios.
python=/usr/bin/python3

bench_fail() {
  echo "$name: $*" >&2
  exit 2
}

# require_runs MIN: medians need a few rounds.
require_runs() {
  [ "$runs" -ge "$1" ] || bench_fail "at least $1 runs"
}

# require_tools TOOL...
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || bench_fail "$tool is missing (scripts/bootstrap installs it)"
  done
}

# ensure_built TARGET...: the programs to time, built when missing.
ensure_built() {
  local target missing=0
  for target in "$@"; do
    [ -x "$build/$target" ] || missing=1
  done
  if [ "$missing" = 1 ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j "$(nproc)" --target "$@"
  fi
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A path quoted for hyperfine, which splits a command as a shell would.
q() { printf %q "$1"; }

# measure LABEL COMMAND...: each command is one string that hyperfine runs without a shell,
# discarding its output; one JSON file per command and round, $work/LABEL.I.ROUND.json. The
# commands take turns, one run each per round, and each round begins with the next command, so
# that a busy machine slows all alike and none always runs in the caches the one before it warmed
# (or after a Python process that cleared them). Round 0 only warms the page cache. With
# $prepare set, that command runs before each run, untimed.
measure() {
  local label="$1"
  shift
  local cmds=("$@")
  local n=${#cmds[@]}
  local i k round
  local prepare_args=()
  [ -n "${prepare:-}" ] && prepare_args=(--prepare "$prepare")
  for ((round = 0; round <= runs; round++)); do
    for ((k = 0; k < n; k++)); do
      i=$(((round + k) % n))
      if [ "$round" -eq 0 ]; then
        [ -n "${prepare:-}" ] && eval "$prepare"
        eval "${cmds[$i]}" >/dev/null 2>&1
      else
        hyperfine -N --runs 1 --style none "${prepare_args[@]}" \
          --export-json "$work/$label.$i.$round.json" "${cmds[$i]}" >/dev/null
      fi
    done
  done
}

# peak_kb COMMAND...: the peak resident set size in kilobytes, from GNU time.
peak_kb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}
