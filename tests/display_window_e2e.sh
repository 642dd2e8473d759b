#!/usr/bin/env bash
# The real window under a private Xvfb: pictures at the right aspect and in the right colours,
# keys typed into the window, a cheap idle loop, and Ctrl+C ending the run.
# Usage: display_window_e2e.sh BUILD_DIR SOURCE_DIR
set -u
BUILD_DIR=$1
BIN="$BUILD_DIR/display_window_test"
SHOTS="$BUILD_DIR/screenshots"
mkdir -p "$SHOTS"
for tool in Xvfb xdotool import convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 0
  fi
done

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

display=""
for n in $(seq 91 250); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    display=$n
    break
  fi
done
[ -n "$display" ] || { echo "FAIL: no free display number"; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
test_pid=""
cleanup() {
  [ -n "$test_pid" ] && kill "$test_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  sleep 0.1
done
export DISPLAY=":$display"
export ZK_WINDOW_TEST=1
# Under the sanitizers, the X, GL and D-Bus libraries keep allocations to the end of the process;
# our own code is checked for leaks by the headless tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" "$BIN" >"$work/out.txt" 2>&1 &
test_pid=$!

wait_for() {
  for _ in $(seq 200); do
    grep -q "^$1" "$work/out.txt" && return 0
    kill -0 "$test_pid" 2>/dev/null || break
    sleep 0.05
  done
  fail "the window program never said '$1'"
  cat "$work/out.txt"
  exit 1
}

# The colour at (x, y) of a screenshot as RRGGBB.
pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6; }

wait_for "READY 12"
sleep 0.5
import -window root "$SHOTS/window_mode12.png"
window=$(xdotool search --name '^ZORNIKAT - WINDOW\.ZNK$' | head -1)
[ -n "$window" ] || fail "no window titled 'ZORNIKAT - WINDOW.ZNK'"
# 640x480 at the largest whole multiple that fits 1280x1024: 1280x960, centred.
box=$(convert "$SHOTS/window_mode12.png" -fill black +opaque '#0000AA' -format '%@' info:)
[ "$box" = "1280x960+0+32" ] || fail "mode 12 picture at $box, expected 1280x960+0+32"
colours=(000000 0000AA 00AA00 00AAAA AA0000 AA00AA AA5500 AAAAAA 555555 5555FF 55FF55 55FFFF
  FF5555 FF55FF FFFF55 FFFFFF)
for c in $(seq 0 15); do
  got=$(pixel "$SHOTS/window_mode12.png" $(((40 * c + 20) * 2)) $((32 + 240 * 2)))
  [ "$got" = "${colours[$c]}" ] || fail "colour $c shows as $got, expected ${colours[$c]}"
done
# The mark is drawn and erased on every pass, and must still be seen.
got=$(pixel "$SHOTS/window_mode12.png" $((605 * 2)) $((32 + 25 * 2)))
[ "$got" = "FFFF55" ] || fail "the flickering mark shows as $got, expected FFFF55"

if [ -n "$window" ]; then
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool mousemove 640 500
fi
xdotool key Up KP_Up Page_Up KP_Next Left KP_Home F1 F10 a A Return Escape BackSpace
sleep 0.3
xdotool key n
wait_for "KEYS"
keys=$(grep '^KEYS' "$work/out.txt")
expected="KEYS 0+72 0+72 0+73 0+81 0+75 0+71 0+59 0+68 a A ^13 ^27 ^8 "
[ "$keys" = "$expected" ] || fail "keys came as '$keys', expected '$expected'"

wait_for "READY 2"
sleep 0.5
import -window root "$SHOTS/window_mode2.png"
box=$(convert "$SHOTS/window_mode2.png" -fill black +opaque '#FFFFFF' -format '%@' info:)
[ "$box" = "1280x960+0+32" ] || fail "mode 2 picture at $box, expected 1280x960+0+32"
# Rows 50 to 149 of 200, stretched 2.4 times and scaled 2: screen rows 240 to 719 of the picture.
box=$(convert "$SHOTS/window_mode2.png" -crop 1280x960+0+32 +repage -format '%@' info:)
[ "$box" = "640x480+320+240" ] || fail "mode 2 box at $box, expected 640x480+320+240"

# Resized to a wide window, the picture keeps 4:3 with black bars left and right.
if [ -n "$window" ]; then
  xdotool windowsize --sync "$window" 1000 500 2>/dev/null || xdotool windowsize "$window" 1000 500
  sleep 0.5
  import -window root "$SHOTS/window_resized.png"
  box=$(convert "$SHOTS/window_resized.png" -fill black +opaque '#FFFFFF' -format '%@' info:)
  if [[ "$box" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]]; then
    w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]} x=${BASH_REMATCH[3]} y=${BASH_REMATCH[4]}
    near() { [ $(($1 - $2)) -le 1 ] && [ $(($2 - $1)) -le 1 ]; }
    near "$w" 667 && near "$h" 500 && near "$x" 166 && near "$y" 32 ||
      fail "resized picture at $box, expected about 667x500+166+32"
  else
    fail "no picture in the resized window ($box)"
  fi
fi
xdotool key n

wait_for "IDLE CPU clock"
# Figures, not limits: a shared machine decides them as much as the program does.
echo "measured:"
grep -E "^(IDLE CPU|IDLE RESCANNED|BEEP RETURNED)" "$work/out.txt" | sed 's/^/  /'
# While idle, a frame looks again only at the tiles of 8x8 pixels the mark stands in (two, 128
# pixels), not at the 307,200 pixels of the screen.
while read -r _ _ what count _; do
  [ "$count" -ge 0 ] && [ "$count" -le 128 ] ||
    fail "idle ($what): $count pixels rescanned a frame, at most 128 expected"
done < <(grep "^IDLE RESCANNED" "$work/out.txt")
wait_for "READY QUIT"
sleep 0.3
kill -INT "$test_pid"
wait "$test_pid"
status=$?
test_pid=""
grep -q '^DONE' "$work/out.txt" || fail "Ctrl+C did not end the window loop"
# The beep reached the sound device: a sound file that is not all silence.
if [ -s "$work/audio.raw" ] && tr -d '\000' <"$work/audio.raw" | head -c 1 | grep -q .; then
  :
else
  fail "no beep reached the sound device"
fi
[ "$status" -eq 0 ] || { fail "the window program failed (status $status)"; cat "$work/out.txt"; }

# Without a display: one clear line on standard error and status 1.
DISPLAY=":$((display + 1000))" ZK_WINDOW_TEST=nodisplay "$BIN" \
  --gtest_filter='DisplayWindow.WithoutADisplay*' >/dev/null 2>"$work/err.txt"
status=$?
[ "$status" -eq 1 ] || fail "without a display the status is $status, expected 1"
lines=$(wc -l <"$work/err.txt")
[ "$lines" -eq 1 ] && grep -q 'no window can be opened' "$work/err.txt" ||
  fail "without a display the message was: $(cat "$work/err.txt")"

# Ctrl+C on the text screen, no window open: the run ends at once with status 0.
ZK_WINDOW_TEST=textctrlc "$BIN" --gtest_filter='DisplayWindow.CtrlCOnTheText*' >"$work/out.txt" 2>&1 &
test_pid=$!
wait_for "READY TEXT"
kill -INT "$test_pid"
wait "$test_pid"
status=$?
test_pid=""
[ "$status" -eq 0 ] || fail "Ctrl+C on the text screen ended with status $status, expected 0"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed; screenshots in $SHOTS"
  exit 1
fi
echo "window checks passed; screenshots in $SHOTS"
