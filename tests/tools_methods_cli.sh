#!/usr/bin/env bash
# The methods' options as zornikat-export and zornikat-plot take them from tools/common: a fault
# of a window is the same line in both, each tool names the first fault in its own order (the
# export reads the windows before the levels, the figures the levels before the windows), and
# each keeps its own word on --baseline and --offset.
set -u
BUILD=$(cd "$1" && pwd)
SRC=$(cd "$2" && pwd)
EXPORT=$BUILD/zornikat-export
PLOT=$BUILD/zornikat-plot
DATA=$SRC/tests/data/methods/methods.znk
# shellcheck source=tools/cli_lib.sh
. "$SRC/tests/tools/cli_lib.sh"
require_built "$EXPORT" "$PLOT"

# both STATUS TEXT OPTIONS...: each tool, on the same sample with --events, gives that error.
both() {
  local status=$1 text=$2
  shift 2
  PROGRAM=$EXPORT expect_error "$status" "$text" "$DATA" --sample 1 --events "$@"
  PROGRAM=$PLOT expect_error "$status" "$text" "$DATA:1" -o "$WORK/x.svg" --events "$@"
}

both 2 "--cooling-fit-low needs T1:T2, two numbers, not 'x'" --cooling-fit-low x
both 2 "--fit-high needs T3:T4, two numbers, not '800:'" --fit-high 800:
both 1 "--heating-fit-high 3:2: the first number must be below the second" --heating-fit-high 3:2
both 1 "--levels 0.6:0.9: the levels must lie in 0 < START <= 0.5 <= FINISH < 1" --levels 0.6:0.9
both 2 "--levels needs START:FINISH, two numbers, not 'x'" --levels x
both 1 "--cooling-fit-high 2000:3000 holds 0 points of the cooling branch of sample 1 of" \
  --cooling-fit-high 2000:3000

# Two faults: the first in each tool's order, whatever the order of the arguments.
for args in "--levels 0.7:0.9 --fit-low x" "--fit-low x --levels 0.7:0.9"; do
  # shellcheck disable=SC2086
  PROGRAM=$EXPORT expect_error 2 "--fit-low needs T1:T2" "$DATA" --sample 1 --events $args
  # shellcheck disable=SC2086
  PROGRAM=$PLOT expect_error 1 "--levels 0.7:0.9: the levels must lie" "$DATA:1" \
    -o "$WORK/x.svg" --events $args
done
PROGRAM=$EXPORT expect_error 1 "--offset 0: must be above 0" "$DATA" --sample 1 --events \
  --baseline cubic --offset 0

# What stays each tool's own: the figures check --baseline as CLI11 does and have no --offset.
PROGRAM=$EXPORT expect_error 2 "--baseline needs linear or quadratic, not 'cubic'" "$DATA" \
  --sample 1 --events --baseline cubic
PROGRAM=$PLOT expect_error 2 \
  "zornikat-plot: --baseline: cubic not in {linear,quadratic}; see zornikat-plot --help" \
  "$DATA:1" -o "$WORK/x.svg" --events --baseline cubic
PROGRAM=$PLOT expect_error 2 "The following argument was not expected: --offset" "$DATA:1" \
  -o "$WORK/x.svg" --events --offset 50

# The windows given reach the methods in both: the same lone window gives the same notice.
# (sample 2 shows no transformation to place the other window by).
PROGRAM=$EXPORT run "$DATA" --sample 2 --events --heating-fit-low 100:200
exported=$(sed 's/^zornikat-export: //' "$WORK/err")
PROGRAM=$PLOT run "$DATA:2" -o "$WORK/x.svg" --events --heating-fit-low 100:200
drawn=$(sed 's/^zornikat-plot: //' "$WORK/err")
if [ -n "$exported" ] && [ "$exported" = "$drawn" ]; then
  pass "one window, one notice in both tools ($exported)"
else
  fail "one window: export said '$exported', plot said '$drawn'"
fi

finish
