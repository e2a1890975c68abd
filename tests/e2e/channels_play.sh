#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole program: give a pin a position channel (X to pick the x axis, . to step
# its channel), open the channel file with P, and see the pin move: screenshots
# differ from one moment to the next, and saved scenes put it on the circle
# that channels 1 and 2 of ZOD00001.CSV describe (radius 12 about the origin).
# Usage: channels_play.sh BIN_DIR
source "$(dirname "$0")/e2e_lib.bash"
e2e_begin "$@"
e2e_start

e2e_step n '^New pin id: 8   branchLevel: 0$'
e2e_step x '^axes: XY$'
e2e_step x '^axes: X$'
e2e_step period '^X: 1   Y: 0   Z: 0$'   # channel x 1: translate from channels 1, 2, 3

# Position of pin root 8 in a fresh save to slot 3: "x y z".
pin_position() {
  local row
  rm -f VEXA0003.CSV
  e2e_step shift+3 '^Bytes Written: [0-9]+$'
  e2e_expect '^Done$'
  row=$(e2e_rows VEXA0003.CSV id=8)
  [ -n "$row" ] || e2e_fail "pin 8 is not in the saved scene"
  echo "$(e2e_col VEXA0003.CSV "$row" translate_x) $(e2e_col VEXA0003.CSV "$row" translate_y)" \
    "$(e2e_col VEXA0003.CSV "$row" translate_z)"
}

# Before any channel file the table is all zero: the pin sits at the origin
# and nothing moves.
read -r x y z <<<"$(pin_position)"
[ "$x $y $z" = "0.000000 0.000000 0.000000" ] || e2e_fail "before P the pin is at $x $y $z"
e2e_settle "$E2E_WORK/still-a.png"
sleep 1
e2e_shot "$E2E_WORK/still-b.png"
e2e_check "pixels changed without channels" "$(e2e_diff "$E2E_WORK/still-a.png" "$E2E_WORK/still-b.png")" 'n == 0'

e2e_mark
e2e_key p
e2e_expect '^Channel File Content:$'
e2e_expect '^Sample Count: 600$'
e2e_expect '^File Closed$'

e2e_shot "$E2E_WORK/moving-a.png"
sleep 1
e2e_shot "$E2E_WORK/moving-b.png"
e2e_check "pixels changed while the channels play" \
  "$(e2e_diff "$E2E_WORK/moving-a.png" "$E2E_WORK/moving-b.png")" 'n > 500'

on_circle() {  # x y z -> fails unless on the circle of radius 12 at height 0
  awk -v x="$1" -v y="$2" -v z="$3" 'BEGIN { r = sqrt(x * x + y * y); exit !(r > 11.99 && r < 12.01 && z == 0) }'
}
read -r x1 y1 z1 <<<"$(pin_position)"
on_circle "$x1" "$y1" "$z1" || e2e_fail "the playing pin is at $x1 $y1 $z1, off the circle"
sleep 0.5
read -r x2 y2 z2 <<<"$(pin_position)"
on_circle "$x2" "$y2" "$z2" || e2e_fail "the playing pin is at $x2 $y2 $z2, off the circle"
[ "$x1 $y1" != "$x2 $y2" ] || e2e_fail "the pin stood still at $x1 $y1"
e2e_pass "the pin follows channels 1 and 2: ($x1, $y1) then ($x2, $y2)"
