#!/usr/bin/env bash
# The rooms of src/ include only what docs/rooms.md allows; and the check does catch a wrong
# include, shown on a copy of the tree with one put in.
set -uo pipefail
SRC="$2"
CHECK="$SRC/tests/tools/check_includes.py"
failures=0

if out=$(python3 "$CHECK" "$SRC"); then
  echo "PASS: every include follows docs/rooms.md"
else
  echo "FAIL: includes against the rooms:"
  echo "$out"
  failures=$((failures + 1))
fi

copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
mkdir -p "$copy/docs"
cp "$SRC/docs/rooms.md" "$copy/docs/"
cp -r "$SRC/src" "$copy/src"
# A floor that calls up: the data file reader reporting through the viewer's run.
printf '#include "run/run.h"\n' >>"$copy/src/datafile/sample_load.cpp"
# SDL outside its file.
printf '#include <SDL.h>\n' >>"$copy/src/display/screen.cpp"
out=$(python3 "$CHECK" "$copy")
status=$?
if [ "$status" = 1 ] && grep -q 'datafile/sample_load.cpp.*run/run.h' <<<"$out" &&
  grep -q 'display/screen.cpp.*SDL' <<<"$out"; then
  echo "PASS: a wrong-way include and SDL outside its file are caught"
else
  echo "FAIL: the planted includes were not both caught (status $status): $out"
  failures=$((failures + 1))
fi

[ "$failures" = 0 ]
