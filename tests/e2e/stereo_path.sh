#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole program: the stereo path from start-up with a UDP head tracker on
# loopback: the log's start-up line, the viewing geometry line, a tracked head
# moving the view, a drop-out and its recovery, the comfort keys, the anaglyph
# output, then the full-screen key switching to the plain path, where I still
# steps the output.
# Usage: stereo_path.sh BIN_DIR
set -euo pipefail
. "$(dirname "$0")/e2e_lib.bash"

e2e_begin "${1:-}"
WORK=$E2E_WORK
PORT=$((20000 + RANDOM % 20000))
export VEXA_HEAD_TRACKER="udp:$PORT"
mkdir -p "$XDG_CONFIG_HOME/vexa"
printf '# test settings\neye_separation_mm = 64\nno_such_key = 1\n' >"$XDG_CONFIG_HOME/vexa/vexa.conf"
e2e_start
e2e_expect "^Head tracker: listening on 127.0.0.1:$PORT\$" 30
e2e_expect '^StereoLevel: 0\.064000$' 30
e2e_expect '^parallax: 0\.600000$' 5
e2e_expect 'vexa\.conf line 3: unknown setting "no_such_key", ignored$' 5
e2e_expect '^Stereo screen: [0-9]+ x [0-9]+ mm .*viewer at 600 mm, eyes 64\.0 mm apart, comfort mapping$' 5
grep -q '\] HeadTracking startup\.$' HeadTracking.log || e2e_fail "no start-up line in the log"

differs() { [ "$(e2e_diff "$1" "$2")" != "0" ]; }

e2e_settle "$WORK/start.png"
MEAN=$(convert "$WORK/start.png" -format '%[fx:mean]' info:)
awk -v m="$MEAN" 'BEGIN { exit !(m > 0.02) }' || e2e_fail "the stereo path drew nothing (mean $MEAN)"

# A head 15 cm to the right sees the scene from the right, while samples come.
e2e_mark
e2e_head_pose 15 0 0 0 0 0
e2e_head_start "$PORT"
sleep 2
e2e_shot "$WORK/tracked.png"
differs "$WORK/start.png" "$WORK/tracked.png" || e2e_fail "the tracked head did not move the view"
e2e_expect_none '^Head tracking lost$'

# The tracker stops: lost after half a second, the view eases back by itself.
e2e_head_pose pause
e2e_expect '^Head tracking lost$' 5
sleep 2
e2e_shot "$WORK/eased.png"
differs "$WORK/tracked.png" "$WORK/eased.png" || e2e_fail "the view stayed at the lost pose"
grep -q '\] Head tracking lost$' HeadTracking.log || e2e_fail "the loss is not in the log"
e2e_mark
e2e_head_pose 15 0 0 0 0 0
e2e_expect '^Head tracking resumed$' 5
sleep 1
e2e_step F9 '^Head re-centred at 1[45]\.[0-9], 0\.0, 0\.0 cm$'
e2e_step F5 '^Zero parallax: 0\.80 x the target.s distance'
e2e_step F6 '^Zero parallax: 1\.00 x the target.s distance'
e2e_step F8 '^Eye separation: 1\.25 x, [0-9.]+ mm in use, largest disparity [0-9.]+ degrees$'
e2e_step F7 '^Eye separation: 1\.00 x, [0-9.]+ mm in use, largest disparity [0-9.]+ degrees$'

e2e_settle "$WORK/back.png"
e2e_step i '^Stereo output: anaglyph \(red left, cyan right\)$'
e2e_settle "$WORK/anaglyph.png"
differs "$WORK/back.png" "$WORK/anaglyph.png" || e2e_fail "anaglyph output looks like mono"

# The plain path: I goes on stepping the output, in the 640 x 480 window too.
e2e_step Escape '^Exit FullScreen$'
e2e_settle "$WORK/plain-anaglyph.png"
RED_ONLY=$(e2e_count_pixels "$WORK/plain-anaglyph.png" 'r > 60 && g < 20 && b < 20')
e2e_step i '^Stereo output: mono$'
e2e_settle "$WORK/plain-mono.png"
differs "$WORK/plain-anaglyph.png" "$WORK/plain-mono.png" || e2e_fail "I did nothing on the plain path"
e2e_step i '^Stereo output: anaglyph \(red left, cyan right\)$'
echo "ok: red-only pixels in the plain anaglyph window: $RED_ONLY"
kill -0 "$E2E_VEXA_PID" 2>/dev/null || e2e_fail "vexa ended"
e2e_pass "stereo path, head tracking with a drop-out, comfort keys, output modes on both paths"
