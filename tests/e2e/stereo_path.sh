#!/usr/bin/env bash
# Whole program: vexa starts in the stereo path (the stereo figures on the console,
# "HeadTracking startup." in the log) and draws; head-tracker packets on UDP move
# the view; I switches the stereo output to anaglyph; Escape switches to the plain
# path for good, after which I reaches the stereo path no more.
# Usage: stereo_path.sh BIN_DIR   (the folder holding the built vexa)
set -euo pipefail

BIN_DIR=$(cd "${1:?usage: stereo_path.sh BIN_DIR}" && pwd)
if [ -z "${VEXA_E2E_OWN_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" env VEXA_E2E_OWN_DISPLAY=1 "$0" "$@"
fi

WORK=$(mktemp -d)
VEXA_PID=""
cleanup() {
  if [ -n "$VEXA_PID" ] && kill -0 "$VEXA_PID" 2>/dev/null; then
    kill "$VEXA_PID" 2>/dev/null || true
    wait "$VEXA_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "---- console"
  cat "$WORK/console.txt" 2>/dev/null || true
  echo "---- HeadTracking.log"
  cat "$WORK/HeadTracking.log" 2>/dev/null || true
  exit 1
}

wait_console() {
  local pattern=$1 limit=$2 i
  for ((i = 0; i < limit * 10; i++)); do
    grep -Eq -- "$pattern" "$WORK/console.txt" 2>/dev/null && return 0
    kill -0 "$VEXA_PID" 2>/dev/null || fail "vexa ended while waiting for /$pattern/"
    sleep 0.1
  done
  fail "no console line /$pattern/ within ${limit}s"
}

shot() { import -window root "$1"; }
differs() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" != "0" ]; }

# Waits until two screenshots in a row are the same; returns the last one in $1.
settle() {
  local out=$1 i
  shot "$WORK/settle-a.png"
  for ((i = 0; i < 30; i++)); do
    sleep 0.5
    shot "$WORK/settle-b.png"
    differs "$WORK/settle-a.png" "$WORK/settle-b.png" || break
    mv "$WORK/settle-b.png" "$WORK/settle-a.png"
  done
  mv "$WORK/settle-b.png" "$out" 2>/dev/null || mv "$WORK/settle-a.png" "$out"
}

# Sends one opentrack sample: x, y, z in cm, yaw, pitch, roll in degrees.
send_pose() {
  perl -e 'print pack("d<6", @ARGV)' "$@" >"/dev/udp/127.0.0.1/$PORT"
}

for f in "$BIN_DIR"/*; do ln -s "$f" "$WORK/"; done
cd "$WORK"
PORT=$((20000 + RANDOM % 20000))
VEXA_HEAD_TRACKER="udp:$PORT" "$BIN_DIR/vexa" >"$WORK/console.txt" 2>&1 &
VEXA_PID=$!
wait_console "^Head tracker: listening on 127.0.0.1:$PORT\$" 30
wait_console '^StereoLevel: [0-9.]+$' 30
wait_console '^parallax: [0-9.]+$' 5
grep -q '\] HeadTracking startup\.$' HeadTracking.log || fail "no start-up line in the log"

xdotool mousemove 640 512
settle "$WORK/start.png"
MEAN=$(convert "$WORK/start.png" -format '%[fx:mean]' info:)
awk -v m="$MEAN" 'BEGIN { exit !(m > 0.02) }' || fail "the stereo path drew nothing (mean $MEAN)"

# A head 15 cm to the right sees the scene from the right.
send_pose 15 0 0 0 0 0
settle "$WORK/tracked.png"
differs "$WORK/start.png" "$WORK/tracked.png" || fail "the tracked head did not move the view"
send_pose 0 0 0 0 0 0
settle "$WORK/back.png"
differs "$WORK/tracked.png" "$WORK/back.png" || fail "the view did not follow the head back"

xdotool key i
wait_console '^Stereo output: anaglyph \(red left, cyan right\)$' 10
settle "$WORK/anaglyph.png"
differs "$WORK/back.png" "$WORK/anaglyph.png" || fail "anaglyph output looks like mono"

xdotool key Escape
wait_console '^Exit FullScreen$' 10
LOG_LINES=$(wc -l <HeadTracking.log)
xdotool key i
sleep 2
[ "$(grep -c '^Stereo output:' "$WORK/console.txt")" = "1" ] ||
  fail "the stereo request was served after leaving the stereo path"
[ "$(wc -l <HeadTracking.log)" = "$LOG_LINES" ] || fail "the log was written after the switch"
kill -0 "$VEXA_PID" 2>/dev/null || fail "vexa ended"
echo "PASS: stereo path, head tracking, anaglyph, then the plain path"
