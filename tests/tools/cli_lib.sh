# What the scripted tests of the programs share: a work folder, the verdicts, a run of the program
# under test ($PROGRAM) and the check of an error. Sourced after BUILD and SRC are set.

WORK=$(mktemp -d)
trap 'chmod -R u+rwx "$WORK" 2>/dev/null; rm -rf "$WORK"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
# verdict CHECK_STATUS TOOL_STATUS WHAT: both must be 0.
verdict() {
  if [ "$1" = 0 ] && [ "$2" = 0 ]; then pass "$3"; else fail "$3 (tool status $2)"; fi
}

# require_built TOOL...: a test of a program that was not built fails at once.
require_built() {
  local tool
  for tool in "$@"; do
    if [ ! -x "$tool" ]; then
      echo "FAIL: $tool was not built"
      exit 1
    fi
  done
}

# Runs $PROGRAM; leaves the exit status in rc, the outputs in $WORK/out and $WORK/err.
run() {
  "$PROGRAM" "$@" >"$WORK/out" 2>"$WORK/err"
  rc=$?
}

# check_error WHAT STATUS TEXT: the run just made ended with STATUS, one line on stderr holding
# TEXT and nothing on stdout; otherwise a failure is counted and the status is 1.
check_error() {
  local what=$1 status=$2 text=$3
  if [ "$rc" != "$status" ]; then
    fail "$what: status $rc ($(head -c 300 "$WORK/err"))"
  elif [ "$(wc -l <"$WORK/err")" != 1 ] || ! grep -qF -- "$text" "$WORK/err"; then
    fail "$what: stderr is not one line with '$text': $(cat "$WORK/err")"
  elif [ -s "$WORK/out" ]; then
    fail "$what: wrote to stdout: $(head -c 200 "$WORK/out")"
  else
    return 0
  fi
  return 1
}

# expect_error STATUS TEXT ARGS...: $PROGRAM with ARGS gives that error.
expect_error() {
  local status=$1 text=$2
  shift 2
  run "$@"
  local what
  what="$(basename "$PROGRAM") $* -> $status"
  if check_error "$what" "$status" "$text"; then pass "$what ($(cat "$WORK/err"))"; fi
}

# The end of a test: its verdict as the exit status.
finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)"
    exit 1
  fi
  echo "${1:-all passed}"
}
