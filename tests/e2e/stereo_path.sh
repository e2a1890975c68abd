#!/usr/bin/env bash
# Whole program: the stereo path from start-up with a UDP head tracker on
# loopback: the log's start-up line, a tracked head moving the view, the
# anaglyph output, then the full-screen key switching to the plain path for good.
# Usage: stereo_path.sh BIN_DIR
set -euo pipefail
. "$(dirname "$0")/e2e_lib.bash"

e2e_begin "${1:-}"
WORK=$E2E_WORK
PORT=$((20000 + RANDOM % 20000))
export VEXA_HEAD_TRACKER="udp:$PORT"
e2e_start
e2e_expect "^Head tracker: listening on 127.0.0.1:$PORT\$" 30
e2e_expect '^StereoLevel: [0-9.]+$' 30
e2e_expect '^parallax: [0-9.]+$' 5
grep -q '\] HeadTracking startup\.$' HeadTracking.log || e2e_fail "no start-up line in the log"

differs() { [ "$(e2e_diff "$1" "$2")" != "0" ]; }
# Sends one opentrack sample: x, y, z in cm, yaw, pitch, roll in degrees.
send_pose() {
  perl -e 'print pack("d<6", @ARGV)' "$@" >"/dev/udp/127.0.0.1/$PORT"
}

e2e_settle "$WORK/start.png"
MEAN=$(convert "$WORK/start.png" -format '%[fx:mean]' info:)
awk -v m="$MEAN" 'BEGIN { exit !(m > 0.02) }' || e2e_fail "the stereo path drew nothing (mean $MEAN)"

# A head 15 cm to the right sees the scene from the right.
send_pose 15 0 0 0 0 0
e2e_settle "$WORK/tracked.png"
differs "$WORK/start.png" "$WORK/tracked.png" || e2e_fail "the tracked head did not move the view"
send_pose 0 0 0 0 0 0
e2e_settle "$WORK/back.png"
differs "$WORK/tracked.png" "$WORK/back.png" || e2e_fail "the view did not follow the head back"

e2e_step i '^Stereo output: anaglyph \(red left, cyan right\)$'
e2e_settle "$WORK/anaglyph.png"
differs "$WORK/back.png" "$WORK/anaglyph.png" || e2e_fail "anaglyph output looks like mono"

e2e_step Escape '^Exit FullScreen$'
LOG_LINES=$(wc -l <HeadTracking.log)
e2e_mark
e2e_key i
sleep 2
e2e_expect_none '^Stereo output:'
[ "$(wc -l <HeadTracking.log)" = "$LOG_LINES" ] || e2e_fail "the log was written after the switch"
kill -0 "$E2E_VEXA_PID" 2>/dev/null || e2e_fail "vexa ended"
e2e_pass "stereo path, head tracking, anaglyph, then the plain path"
