#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole program: with the head tracked 12 cm to the right (orthostereo, so the
# pin moves on screen with the head), a click where the pin is drawn picks it.
# Usage: head_pick.sh BIN_DIR
set -euo pipefail
. "$(dirname "$0")/e2e_lib.bash"

e2e_begin "${1:-}"
WORK=$E2E_WORK
PORT=$((20000 + RANDOM % 20000))
export VEXA_HEAD_TRACKER="udp:$PORT"
e2e_start --set stereo_mapping=orthostereo
e2e_expect "^Head tracker: listening on 127.0.0.1:$PORT\$" 30
e2e_expect ', orthostereo$' 5

e2e_step n '^New pin id: [0-9]+'
e2e_settle "$WORK/untracked.png"
e2e_head_pose 12 0 0 0 0 0
e2e_head_start "$PORT"
sleep 2
e2e_settle "$WORK/shown.png"
[ "$(e2e_diff "$WORK/untracked.png" "$WORK/shown.png")" != "0" ] || e2e_fail "the head did not move the view"
e2e_step h '^hide$'
e2e_settle "$WORK/hidden.png"
e2e_step h '^unhide$'
e2e_settle "$WORK/again.png"

# The pin's pixels in the tracked view (shown against hidden), eroded so the
# click lands inside; the pixel nearest their centre.
convert "$WORK/shown.png" "$WORK/hidden.png" -compose difference -composite \
  -colorspace gray -threshold 0 -morphology Erode Disk:2 "$WORK/core.png"
POINT=$(convert "$WORK/core.png" txt:- | awk -F'[,: ]+' '
  /^#/ { next }
  $0 ~ /(white|#FFFFFF|gray\(255\)|\(255)/ { n++; xs[n] = $1; ys[n] = $2; sx += $1; sy += $2 }
  END {
    if (n == 0) exit 1
    cx = sx / n; cy = sy / n; best = -1
    for (i = 1; i <= n; i++) {
      d = (xs[i] - cx) ^ 2 + (ys[i] - cy) ^ 2
      if (best < 0 || d < best) { best = d; bx = xs[i]; by = ys[i] }
    }
    print bx, by, n
  }' || true)
[ -n "$POINT" ] || e2e_fail "the pin changed no pixel on screen"
read -r X Y COUNT <<<"$POINT"
echo "clicking at $X,$Y ($COUNT pin pixels in the tracked view)"

ROOT_ID=$(tr -d '\000' <"$WORK/console.txt" | grep -Eo '^New pin id: [0-9]+' | head -1 | grep -Eo '[0-9]+$')
e2e_mark
xdotool mousemove "$X" "$Y" click 1
e2e_expect "^id: ($ROOT_ID|$((ROOT_ID + 1))) \$"
e2e_expect_none '^camera id'
e2e_expect_none '^Head tracking lost$'
e2e_pass "a click on the tracked view picked $(e2e_since_mark | grep -E '^id: ' | head -1)"
