#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole program: create a pin with N, find where it is drawn (screenshots with
# the pin shown and hidden), click on it and expect the pin's id line.
# Usage: pick_click.sh BIN_DIR   (the folder holding the built vexa)
set -euo pipefail
. "$(dirname "$0")/e2e_lib.bash"

e2e_begin "${1:-}"
e2e_start
WORK=$E2E_WORK

e2e_step n '^New pin id: [0-9]+'
e2e_settle "$WORK/shown.png"
e2e_step h '^hide$'
e2e_settle "$WORK/hidden.png"
e2e_step h '^unhide$'
e2e_settle "$WORK/again.png"

# Pixels that differ with the pin hidden belong to the pin tree or its markers,
# and all of them pick a node of that tree. Erode the mask so the click lands
# inside the drawing, then take the remaining pixel nearest its centre.
convert "$WORK/shown.png" "$WORK/hidden.png" -compose difference -composite \
  -colorspace gray -threshold 0 "$WORK/mask.png"
convert "$WORK/mask.png" -morphology Erode Disk:2 "$WORK/core.png"
pick_point() {
  convert "$1" txt:- | awk -F'[,: ]+' '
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
    }'
}
POINT=$(pick_point "$WORK/core.png" || pick_point "$WORK/mask.png" || true)
[ -n "$POINT" ] || e2e_fail "the pin changed no pixel on screen"
read -r X Y COUNT <<<"$POINT"
echo "clicking at $X,$Y ($COUNT pin pixels)"

# Ids of the new pin tree: the root and its first child.
ROOT_ID=$(tr -d '\000' <"$WORK/console.txt" | grep -Eo '^New pin id: [0-9]+' | head -1 | grep -Eo '[0-9]+$')
CHILD_ID=$((ROOT_ID + 1))
e2e_mark
xdotool mousemove "$X" "$Y" click 1
e2e_expect "^id: ($ROOT_ID|$CHILD_ID) \$"
e2e_expect_none '^camera id'
e2e_pass "$(e2e_since_mark | grep -E '^id: ' | head -1)"
