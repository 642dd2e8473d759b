#!/usr/bin/env bash
# The command line of the real zornikat, as a user types it: the usage line, how the name is
# completed and found, and the report of a file that cannot be read. Every case here ends before
# the selection screen, so no window is needed.
set -u

build_dir=${1:?usage: entry_cli.sh BUILD_DIR SOURCE_DIR}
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
# The point of the directory part counts: nothing is appended, so run.d/data is read, not the
# directory run.d/data.znk.
mkdir -p "$work/run.d/data.znk"
printf '%s' "$unreadable" >"$work/run.d/data"
expect_report "a point only in the directory part" "Overflow" run.d/data
# Arguments are joined by single blanks: a second word is part of the name.
printf '%s' "$unreadable" >"$work/my data.znk"
expect_report "two words" "Overflow" my data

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
echo "entry_cli: all cases passed"
