#!/usr/bin/env bash
# The viewer as a user meets it: the built zornikat in a real window under Xvfb, keys typed with
# xdotool, screenshots read back. Screenshots stay in BUILD/screenshots.
set -u
BUILD=$(cd "$1" && pwd)
SRC=$(cd "$2" && pwd)
OUT=$BUILD/screenshots
mkdir -p "$OUT"
WORK=$(mktemp -d)
SHOT="python3 $SRC/tests/tools/shot.py"
failures=0
XVFB_PID=""
APP_PID=""

cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# A display of our own, on a number nobody uses.
for d in $(seq 91 140); do
  if [ ! -e /tmp/.X11-unix/X$d ] && [ ! -e /tmp/.X$d-lock ]; then
    DISPLAY_NUMBER=$d
    break
  fi
done
Xvfb ":$DISPLAY_NUMBER" -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
export DISPLAY=":$DISPLAY_NUMBER"
for _ in $(seq 100); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
xdpyinfo >/dev/null 2>&1 || { echo "FAIL: Xvfb did not start"; exit 1; }

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
TICKS_PER_SECOND=$(getconf CLK_TCK)

# Waits three seconds and checks the process used under 5% of one core meanwhile.
check_idle_cpu() {
  local what=$1 before after used limit
  before=$(cpu_ticks "$APP_PID")
  sleep 3
  after=$(cpu_ticks "$APP_PID")
  used=$((after - before))
  limit=$((TICKS_PER_SECOND * 3 * 5 / 100))
  if [ "$used" -lt "$limit" ]; then
    pass "$what: $used CPU ticks in 3 s (limit $limit)"
  else
    fail "$what: $used CPU ticks in 3 s, limit $limit"
  fi
}

find_window() {
  local wid=""
  for _ in $(seq 100); do
    wid=$(xdotool search --onlyvisible --name ZORNIKAT 2>/dev/null | head -n 1)
    [ -n "$wid" ] && break
    sleep 0.1
  done
  echo "$wid"
}

# screenshot NAME: the window as PPM, for reading; PNG copies for people are made at the end, so
# that a series of screenshots is not paced in step with the blinking.
screenshot() {
  import -window "$WID" -depth 8 "ppm:$OUT/$1.ppm" 2>/dev/null
}

# A pause of 30 to 110 ms that differs from one call to the next.
jitter() { sleep "0.$(printf '%03d' $((30 + RANDOM % 80)))"; }

keys() {
  xdotool mousemove --window "$WID" 20 20 2>/dev/null
  xdotool key --delay 120 "$@"
}

wait_exit() {
  local pid=$1 seconds=$2
  for _ in $(seq $((seconds * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    wait "$pid" 2>/dev/null
    return 124
  fi
  wait "$pid"
}

# --- The usage line and a missing file: no window, clear words, honest statuses. ---
cd "$WORK" || exit 1
out=$("$BUILD/zornikat")
status=$?
[ "$status" = 2 ] && [ "$out" = "Uso:  ZORNIKAT  arquivo-dos-dados" ] && pass "usage" ||
  fail "usage printed '$out' with status $status"
out=$("$BUILD/zornikat" nothere </dev/null)
status=$?
case "$out" in
  *"File not found in module ZORNIKAT at address "[0-9A-F][0-9A-F][0-9A-F][0-9A-F]:*) ok=1 ;;
  *) ok=0 ;;
esac
[ "$status" = 1 ] && [ "$ok" = 1 ] && pass "missing file" ||
  fail "missing file printed '$out' with status $status"

# --- The typical run, on the demo file named without its extension. ---
cp "$SRC/examples/demo.znk" "$WORK/demo.znk"
count=$(grep -c -i '^AMO' "$WORK/demo.znk")
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/audio.raw" "$BUILD/zornikat" demo \
  >"$WORK/stdout.txt" 2>"$WORK/stderr.txt" </dev/null &
APP_PID=$!
WID=$(find_window)
if [ -z "$WID" ]; then
  fail "no window appeared"
  cat "$WORK/stderr.txt"
  exit 1
fi
sleep 1

# The list: names drawn in white on black, the cursor flickering in the first marker cell.
cursor_seen=0
for n in 1 2 3 4 5 6; do
  screenshot "list-$n"
  # The marker cell of slot 1 is pixels x 0..2, y 12..16 of the 640x200 screen.
  lit=$($SHOT "$OUT/list-$n.ppm" 200 count 15 0 12 4 17)
  [ "$lit" -gt 0 ] && cursor_seen=1
  jitter
done
cp "$OUT/list-1.ppm" "$OUT/list.ppm"
names=$($SHOT "$OUT/list-1.ppm" 200 count 15 4 12 640 192)
[ "$names" -gt 50 ] && pass "list shows names ($names lit pixels)" || fail "list shows no names"
prompt=$($SHOT "$OUT/list-1.ppm" 200 count 15 0 0 640 8)
[ "$prompt" -gt 100 ] && pass "list shows the prompt" || fail "no prompt on the list"
[ "$cursor_seen" = 1 ] && pass "cursor seen on the list" || fail "cursor never seen in 6 screenshots"
check_idle_cpu "waiting on the list"

# Tick samples 1, 3 and the last, plot Corrected.
downs=()
for _ in $(seq 4 "$count"); do downs+=(Down); done
keys Return Down Return "${downs[@]}" Return c
sleep 1.5
screenshot plot
grid=$($SHOT "$OUT/plot.ppm" 480 count 8 0 28 640 444)
axis=$($SHOT "$OUT/plot.ppm" 480 count 15 12 444 621 445)
red=$($SHOT "$OUT/plot.ppm" 480 count 12)
blue=$($SHOT "$OUT/plot.ppm" 480 count 9)
[ "$grid" -gt 500 ] && pass "plot grid ($grid pixels)" || fail "plot grid has $grid pixels"
# The curve may cover parts of the axis row.
[ "$axis" -ge 400 ] && pass "plot axis" || fail "axis row has $axis white pixels"
[ "$red" -gt 50 ] && [ "$blue" -gt 50 ] && pass "curve in red ($red) and blue ($blue)" ||
  fail "curve pixels: red $red, blue $blue"
grey_before=$($SHOT "$OUT/plot.ppm" 480 count 7)
check_idle_cpu "waiting on the plot"

# The curvature view: a grey curve, a blinking marker, a temperature in the readout.
keys c
sleep 1
for n in 1 2 3 4 5 6 7 8; do
  screenshot "curv-$n"
  jitter
done
cp "$OUT/curv-1.ppm" "$OUT/curvature.ppm"
grey=$($SHOT "$OUT/curv-1.ppm" 480 count 7)
[ "$grey_before" = 0 ] && [ "$grey" -gt 20 ] && pass "D2 curve in grey ($grey pixels)" ||
  fail "grey pixels before $grey_before, after $grey"
python3 "$SRC/tests/tools/blink_check.py" "$OUT" curv 8 || failures=$((failures + 1))
check_idle_cpu "blinking in the curvature view"

# Arrows move the cursor: the readout shows another temperature.
readout_before=$(python3 "$SRC/tests/tools/blink_check.py" "$OUT" curv 8 --readout)
keys Left Left Left Left Left Left Left Left Left Left
sleep 3
for n in 1 2 3 4 5 6 7 8; do
  screenshot "moved-$n"
  jitter
done
readout_after=$(python3 "$SRC/tests/tools/blink_check.py" "$OUT" moved 8 --readout)
[ -n "$readout_after" ] && [ "$readout_before" != "$readout_after" ] &&
  pass "arrows change the readout" || fail "readout did not change"

# P to sample 3, P to the last sample, P beeps there, F ends the run.
keys p
sleep 1.5
keys p
sleep 1.5
keys p
sleep 1
keys f
wait_exit "$APP_PID" 10
status=$?
APP_PID=""
[ "$status" = 0 ] && pass "run ends with status 0" || fail "run ended with status $status"
if [ -s "$WORK/audio.raw" ] && tr -d '\000\200' <"$WORK/audio.raw" | head -c 1 | grep -q .; then
  pass "beep heard"
else
  fail "no beep in the audio output"
fi

# --- A range given on the command line: a run to 1050 degrees inside the frame. ---
cp "$SRC/tests/data/views_hot.znk" "$WORK/hot.znk"
"$BUILD/zornikat" --range 0:1100 hot >/dev/null 2>"$WORK/stderr.txt" </dev/null &
APP_PID=$!
WID=$(find_window)
if [ -n "$WID" ]; then
  sleep 0.5
  keys Return c
  sleep 1.5
  screenshot range
  # Six ticks (0, 200, ... 1000) on their last row, no curve right of the frame, the peak's
  # light red mark at the column of 1050 degrees.
  ticks=$($SHOT "$OUT/range.ppm" 480 count 15 0 449 640 450)
  beyond=$(($($SHOT "$OUT/range.ppm" 480 count 12 621 28 640 444) + $($SHOT "$OUT/range.ppm" 480 count 9 621 28 640 444)))
  peak=$($SHOT "$OUT/range.ppm" 480 count 12 591 28 594 444)
  [ "$ticks" = 6 ] && [ "$beyond" = 0 ] && [ "$peak" -gt 0 ] &&
    pass "--range 0:1100: six ticks, the run to 1050 inside the frame" ||
    fail "--range 0:1100: $ticks ticks, $beyond curve pixels beyond the frame, $peak at the peak"
  keys f
  wait_exit "$APP_PID" 10
  status=$?
  [ "$status" = 0 ] || fail "--range run ended with status $status"
else
  fail "no window for the --range run"
fi
APP_PID=""

# drag X1 X2 Y: the left button pressed at screen pixel (X1, Y) of the 640x480 picture and let
# go at (X2, Y), in window coordinates of the picture as the window scales and centres it.
drag() {
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  read -r a b c < <(python3 - "$WIDTH" "$HEIGHT" "$1" "$2" "$3" <<'PY'
import sys
w, h, x1, x2, y = (int(v) for v in sys.argv[1:])
pw = min(w, h * 4 / 3)
ph = min(h, w * 3 / 4)
ox, oy = (w - pw) / 2, (h - ph) / 2
print(int(ox + (x1 + 0.5) * pw / 640), int(ox + (x2 + 0.5) * pw / 640), int(oy + (y + 0.5) * ph / 480))
PY
  )
  xdotool mousemove --window "$WID" "$a" "$c" mousedown 1
  sleep 0.2
  xdotool mousemove --window "$WID" "$(((a + b) / 2))" "$c"
  sleep 0.1
  xdotool mousemove --window "$WID" "$b" "$c" mouseup 1
}

# --- The added keys: S on the list, E and a drag on the plot, R in the curvature view. ---
"$BUILD/zornikat" demo >/dev/null 2>"$WORK/stderr.txt" </dev/null &
APP_PID=$!
WID=$(find_window)
if [ -n "$WID" ]; then
  sleep 0.5
  # The first three samples ticked, overlaid: each curve in its colour, the names under the
  # frame in the same colours.
  keys Return Return Return s
  sleep 1.5
  screenshot overlay
  ok=1
  for c in 12 9 10; do
    n=$($SHOT "$OUT/overlay.ppm" 480 count "$c" 12 28 621 445)
    legend=$($SHOT "$OUT/overlay.ppm" 480 count "$c" 0 464 640 472)
    { [ "$n" -gt 50 ] && [ "$legend" -gt 20 ]; } || ok=0
  done
  other=$($SHOT "$OUT/overlay.ppm" 480 count 14 12 28 621 445)
  [ "$ok" = 1 ] && [ "$other" = 0 ] && pass "S: three samples overlaid in their colours" ||
    fail "S: the overlay's curves or legend are missing"

  # P: on to the first plot. E: the marks, the fitted lines and the numbers under the frame.
  keys p
  sleep 1.5
  keys e
  sleep 1
  screenshot events
  marks=$($SHOT "$OUT/events.ppm" 480 count 14 12 28 621 445)
  numbers=$($SHOT "$OUT/events.ppm" 480 count 14 0 464 344 480)
  lines=$($SHOT "$OUT/events.ppm" 480 count 10)
  [ "$marks" -gt 20 ] && [ "$numbers" -gt 100 ] && [ "$lines" -gt 200 ] &&
    pass "E: marks ($marks), numbers ($numbers) and fitted lines ($lines pixels)" ||
    fail "E: marks $marks, numbers $numbers, lines $lines pixels"

  # A drag from 600 to 750 degrees (columns 498 and 590 of -200..800): that span fills the
  # frame, the curves are cut at its edges, the marks stay.
  drag 498 590 300
  sleep 1
  screenshot zoom
  ticks=$($SHOT "$OUT/zoom.ppm" 480 count 15 0 449 640 450)
  beside=$(($($SHOT "$OUT/zoom.ppm" 480 count 12 0 28 12 444) + $($SHOT "$OUT/zoom.ppm" 480 count 9 0 28 12 444) +
    $($SHOT "$OUT/zoom.ppm" 480 count 12 621 28 640 444) + $($SHOT "$OUT/zoom.ppm" 480 count 9 621 28 640 444)))
  red=$($SHOT "$OUT/zoom.ppm" 480 count 12 12 28 621 445)
  marks=$($SHOT "$OUT/zoom.ppm" 480 count 14 12 28 621 445)
  [ "$ticks" -ge 5 ] && [ "$ticks" -le 11 ] && [ "$beside" = 0 ] && [ "$red" -gt 300 ] && [ "$marks" -gt 20 ] &&
    pass "drag: zoomed to 600..750 ($ticks ticks, $red curve pixels, none beside the frame)" ||
    fail "drag: $ticks ticks, $beside curve pixels beside the frame, $red in it, $marks marks"

  # The curvature view with R: a steady line above the frame, the same through the blinking.
  keys c
  sleep 1
  keys r
  sleep 1
  steady=1
  first=""
  for n in 1 2 3 4; do
    screenshot "readout-$n"
    band=$($SHOT "$OUT/readout-$n.ppm" 480 region 0 16 640 25)
    lit=$($SHOT "$OUT/readout-$n.ppm" 480 count 15 0 16 640 25)
    [ "$lit" -gt 200 ] || steady=0
    [ -z "$first" ] && first=$band
    [ "$band" = "$first" ] || steady=0
    jitter
  done
  cp "$OUT/readout-1.ppm" "$OUT/readout.ppm"
  [ "$steady" = 1 ] && pass "R: a steady readout above the frame" ||
    fail "R: the readout line is missing or changes while the cursor stands"
  check_idle_cpu "blinking with E, R and a zoom"
  keys f
  wait_exit "$APP_PID" 10
  status=$?
  [ "$status" = 0 ] || fail "the run of the added keys ended with status $status"
  [ -s "$WORK/stderr.txt" ] && fail "the added keys wrote to standard error: $(cat "$WORK/stderr.txt")"
else
  fail "no window for the added keys"
fi
APP_PID=""

# --- No sound device: the beep is silent, one line says so once, the audio library says
# nothing. A device of ALSA's that does not exist stands in for a machine without a sound card.
SDL_AUDIODRIVER=alsa AUDIODEV=zk-no-such-device "$BUILD/zornikat" demo \
  >/dev/null 2>"$WORK/stderr.txt" </dev/null &
APP_PID=$!
WID=$(find_window)
if [ -n "$WID" ]; then
  sleep 0.5
  keys "${downs[@]}" Down Down Return o
  sleep 1.5
  keys p
  sleep 0.5
  keys p
  sleep 0.5
  keys f
  wait_exit "$APP_PID" 10
  status=$?
  lines=$(wc -l <"$WORK/stderr.txt")
  if [ "$status" = 0 ] && [ "$lines" = 1 ] && grep -q "no sound device" "$WORK/stderr.txt" &&
    ! grep -qi "alsa lib" "$WORK/stderr.txt"; then
    pass "no sound device: two beeps, one line on standard error"
  else
    fail "no sound device: status $status, standard error: $(cat "$WORK/stderr.txt")"
  fi
else
  fail "no window for the run without sound"
fi
APP_PID=""

# --- An instrument's file opened directly: imported in memory, its notice on standard error. ---
cp "$SRC/tests/data/import/titled.csv" "$WORK/titled.csv"
before=$(ls "$WORK")
"$BUILD/zornikat" titled.csv >/dev/null 2>"$WORK/stderr.txt" </dev/null &
APP_PID=$!
WID=$(find_window)
if [ -n "$WID" ]; then
  sleep 0.5
  keys Return o
  sleep 1.5
  screenshot instrument
  red=$($SHOT "$OUT/instrument.ppm" 480 count 12)
  blue=$($SHOT "$OUT/instrument.ppm" 480 count 9)
  keys f
  wait_exit "$APP_PID" 10
  status=$?
  after=$(ls "$WORK" | grep -v '^stderr.txt$')
  if [ "$status" = 0 ] && [ "$red" -gt 50 ] && [ "$blue" -gt 50 ] &&
    grep -q "^ZORNIKAT: notice: .*titled.csv: 2 isothermal holds left out" "$WORK/stderr.txt" &&
    [ "$(echo "$before" | grep -v '^stderr.txt$')" = "$after" ]; then
    pass "an instrument's file shown, its notice said, nothing written"
  else
    fail "instrument file: status $status, red $red, blue $blue, stderr: $(cat "$WORK/stderr.txt")"
  fi
else
  fail "no window for the instrument's file"
fi
APP_PID=""

# --- Closing the window ends the run as F does. ---
"$BUILD/zornikat" demo >/dev/null 2>&1 </dev/null &
APP_PID=$!
WID=$(find_window)
if [ -n "$WID" ]; then
  sleep 0.5
  "$BUILD/zk-xclose" "$WID"
  wait_exit "$APP_PID" 10
  status=$?
  [ "$status" = 0 ] && pass "closing the window ends the run with 0" ||
    fail "closing the window: status $status"
else
  fail "no window for the close test"
fi
APP_PID=""

for ppm in "$OUT"/*.ppm; do
  convert "ppm:$ppm" "${ppm%.ppm}.png" 2>/dev/null
done
echo "screenshots in $OUT"
if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all windowed checks passed"
