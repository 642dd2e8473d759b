#!/usr/bin/env bash
# The command line of the real zornikat, as a user types it: the usage line, how the name is
# completed and found, and the report of a file that cannot be read. Every case here ends before
# the selection screen, so no window is needed.
set -u

build_dir=${1:?usage: run_entry_cli.sh BUILD_DIR SOURCE_DIR}
program=$(cd "$build_dir" && pwd)/zornikat
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
failures=0

# Runs zornikat in the work directory with no terminal and no display; sets out, err and status.
run() {
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$program" "$@" \
    </dev/null >"$work/.out" 2>"$work/.err")
  status=$?
  out=$(cat "$work/.out"; printf x)
  out=${out%x}
  err=$(cat "$work/.err")
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

expect_usage() {
  local what=$1
  shift
  run "$@"
  [[ $status == 2 ]] || fail "$what: status $status, not 2"
  [[ $out == $'Uso:  ZORNIKAT  arquivo-dos-dados\n' ]] || fail "$what: stdout [$out]"
  [[ -z $err ]] || fail "$what: stderr [$err]"
}

# The report, word for word: a line end, the message and its location, a line end.
expect_report() {
  local what=$1 message=$2
  shift 2
  run "$@"
  [[ $status == 1 ]] || fail "$what: status $status, not 1"
  local pattern=$'^\n'"$message"$' in module ZORNIKAT at address [0-9A-F]{4}:[0-9A-F]{4}\n$'
  [[ $out =~ $pattern ]] || fail "$what: stdout [$out], expected \"$message\""
}

expect_usage "no argument"
expect_usage "blanks only" "   "
expect_usage "several blank arguments" " " "" "  "

expect_report "missing file" "File not found" data
expect_report "missing file with extension" "File not found" data.txt
expect_report "missing directory" "Path not found" nodir/data
expect_report "a file as directory" "Path not found" plain.znk/data
mkdir "$work/folder.znk"
expect_report "a directory as the data file" "Path/File access error" folder
expect_report "a name too long" "Bad file name" "$(printf 'a%.0s' {1..300})"
if [[ $(id -u) != 0 ]]; then
  printf 'AMO,a\r\n' >"$work/closed.znk"
  chmod 000 "$work/closed.znk"
  expect_report "a file that may not be read" "Path/File access error" closed
fi

# A header whose number is too large for single precision ends the index with "Overflow": that
# shows which file was found and read, without going on to the selection screen.
unreadable=$'AMO,a,,1E39,1,n\r\n'
printf '%s' "$unreadable" >"$work/data.znk"
expect_report "DATA finds data.znk" "Overflow" data
expect_report "leading blanks removed" "Overflow" "  data"
rm "$work/data.znk"
printf '%s' "$unreadable" >"$work/Data.Znk"
expect_report "DATA finds Data.Znk" "Overflow" DATA
rm "$work/Data.Znk"
printf '%s' "$unreadable" >"$work/data.txt"
expect_report "an extension of its own" "Overflow" data.txt
# Only the file's own name decides whether ".ZNK" is appended; a point in a folder's name does
# not count, so ./data, ../up/data and run.d/data all get it.
mkdir -p "$work/run.d" "$work/up" "$work/down"
printf '%s' "$unreadable" >"$work/run.d/data.znk"
printf 'AMO,a\r\n' >"$work/run.d/data"
expect_report "a point only in a folder's name" "Overflow" run.d/data
printf '%s' "$unreadable" >"$work/data.znk"
expect_report "./data" "Overflow" ./data
printf '%s' "$unreadable" >"$work/up/data.znk"
(cd "$work/down" && env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$program" ../up/data \
  </dev/null >"$work/.out" 2>"$work/.err")
[[ $? == 1 && $(cat "$work/.out") == *"Overflow in module"* ]] || fail "../up/data: $(cat "$work/.out")"
rm "$work/data.znk"
# Arguments are joined by single blanks: a second word is part of the name.
printf '%s' "$unreadable" >"$work/my data.znk"
expect_report "two words" "Overflow" my data

# Options begin with "--". --help shows the usage line and the options, status 0.
run --help
[[ $status == 0 && $out == $'Uso:  ZORNIKAT  arquivo-dos-dados\n'*"--range TMIN:TMAX"* && -z $err ]] ||
  fail "--help: status $status, stdout [$out], stderr [$err]"
# A wrong option or range: the usage line, status 2, and the reason as one line on stderr.
expect_refused() {
  local what=$1 reason=$2
  shift 2
  run "$@"
  [[ $status == 2 ]] || fail "$what: status $status, not 2"
  [[ $out == $'Uso:  ZORNIKAT  arquivo-dos-dados\n' ]] || fail "$what: stdout [$out]"
  [[ $err == "ZORNIKAT: "*"$reason"* && $(printf '%s\n' "$err" | wc -l) == 1 ]] ||
    fail "$what: stderr [$err], expected one line with \"$reason\""
}
expect_refused "an unknown option" "unknown option --bogus" --bogus data
expect_refused "an unknown option after the name" "unknown option --rang" data --rang 0:1100
expect_refused "--range without its value" "--range needs TMIN:TMAX" data --range
expect_refused "TMIN above TMAX" "TMIN must be below TMAX" --range 800:-200 data
expect_refused "TMIN equal to TMAX" "TMIN must be below TMAX" --range 5:5 data
expect_refused "too narrow to label" "at least two whole degrees" --range 0.2:0.9 data
expect_refused "not numbers" "TMIN:TMAX, two numbers" --range abc data
expect_refused "one number" "TMIN:TMAX, two numbers" --range=1100 data
expect_refused "labels too wide" "between -9999 and 9999" --range 0:10000 data
expect_refused "--range twice" "--range given twice" --range 0:10 --range 0:20 data
# A range alone is no file name.
expect_usage "a range and no name" --range 0:1100

# A range that can be used is taken, and the other words make the file name: the "Overflow" of
# the index shows which file was read.
printf '%s' "$unreadable" >"$work/data.znk"
expect_report "--range before the name" "Overflow" --range 0:1100 data
expect_report "--range= after the name" "Overflow" data --range=-273.15:1200
printf '%s' "$unreadable" >"$work/my data.znk"
expect_report "--range between the words of the name" "Overflow" my --range 0:1100 data
# After "--" every word is part of the name, "--" words too.
printf '%s' "$unreadable" >"$work/--data.znk"
expect_report "a name beginning with -- after --" "Overflow" --range 0:1100 -- --data
rm "$work/data.znk" "$work/my data.znk" "$work/--data.znk"

# On a terminal the report asks for a key, word for word, and the run ends when one is typed.
on_terminal="$(cd "$2" && pwd)/tests/tools/on_terminal.py"
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY python3 "$on_terminal" "return to system" x -- \
  "$program" nothing >"$work/.terminal")
status=$?
shown=$(cat "$work/.terminal"; printf x)
shown=${shown%x}
pattern=$'^\r\nFile not found in module ZORNIKAT at address [0-9A-F]{4}:[0-9A-F]{4}\r\n\r\nHit any key to return to system\r\n$'
[[ $status == 1 && $shown =~ $pattern ]] ||
  fail "report on a terminal: status $status, shown [$shown]"

# Every letter a to z of the name goes to upper case, z too: the notice of a file too large for
# the table names the file as completed.
{
  for i in $(seq 961); do printf 'AMO,s%d,,0,0,n\r\n' "$i"; done
} >"$work/lazy.znk"
run lazy
[[ $err == *"LAZY.ZNK holds 961 samples; only the first 960 are listed"* ]] ||
  fail "notice of a file too large: [$err]"

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "run_entry_cli: all cases passed"
