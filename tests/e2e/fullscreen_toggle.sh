#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole program: Escape leaves full screen for a 640 x 480 window and comes
# back; the plain drawing path takes over and keys keep working after the
# change, releases included (W held moves the pin, its release stops it).
# Delete refuses the camera root and Backspace deletes a pin.
# Usage: fullscreen_toggle.sh BIN_DIR
source "$(dirname "$0")/e2e_lib.bash"
e2e_begin "$@"
e2e_start

geometry() {  # WxH of the program's window
  local win
  win=$(xdotool search --name '^Vexa$' | head -1)
  [ -n "$win" ] || e2e_fail "no window titled Vexa"
  xdotool getwindowgeometry "$win" | awk '/Geometry:/ { print $2 }'
}
[ "$(geometry)" = "${E2E_W}x${E2E_H}" ] || e2e_fail "the window starts at $(geometry), not full screen"

e2e_step Delete '^Root id: 2 Locked - Delete Disabled$'

e2e_step Escape '^Exit FullScreen$'
e2e_expect '^GL Resize: 640x480$'
for _ in $(seq 50); do [ "$(geometry)" = "640x480" ] && break; sleep 0.1; done
[ "$(geometry)" = "640x480" ] || e2e_fail "the window is $(geometry) after Escape"

# The pointer must be over the small window for the keys to reach it.
xdotool mousemove 300 250
e2e_step n '^New pin id: 8   branchLevel: 0$'
sleep 1
e2e_shot "$E2E_WORK/windowed.png"
# The window at 40, 40 shows the scene; the screen around it stays black.
inside=$(convert "$E2E_WORK/windowed.png" -crop 640x480+40+40 +repage png:- | \
  convert - -depth 8 txt:- | awk -F'[(),]+' '!/^#/ && ($3 + $4 + $5) > 60 { n++ } END { print n + 0 }')
e2e_check "lit pixels inside the window" "$inside" 'n > 100000'
outside=$(e2e_count_pixels "$E2E_WORK/windowed.png" '(r + g + b) > 60')
e2e_check "lit pixels outside the window" "$((outside - inside))" 'n < 1000'

# Hold W: the pin moves along +y at 0.05 per frame; the release stops it.
xdotool keydown w
sleep 1
xdotool keyup w
sleep 0.5
rm -f VEXA0001.CSV
e2e_step shift+1 '^Bytes Written: [0-9]+$'
e2e_expect '^Done$'
row=$(e2e_rows VEXA0001.CSV id=8)
[ -n "$row" ] || e2e_fail "pin 8 is not in the saved scene"
rate=$(e2e_col VEXA0001.CSV "$row" translate_rate_y)
y=$(e2e_col VEXA0001.CSV "$row" translate_y)
[ "$rate" = "0.000000" ] || e2e_fail "the release of W left translate_rate_y at $rate"
awk -v y="$y" 'BEGIN { exit !(y > 0.5) }' || e2e_fail "holding W moved the pin only to y $y"
echo "ok: W moved the pin to y $y and its release stopped it"

e2e_step Escape '^FullScreen Window$'
for _ in $(seq 50); do [ "$(geometry)" = "${E2E_W}x${E2E_H}" ] && break; sleep 0.1; done
[ "$(geometry)" = "${E2E_W}x${E2E_H}" ] || e2e_fail "the window is $(geometry) after the second Escape"
xdotool mousemove $((E2E_W / 2)) $((E2E_H / 2))

e2e_mark
e2e_key BackSpace
e2e_expect '^Delete id: 8   Select id: 2$'
e2e_since_mark | grep -q '^Delete id: 9   Select id: 8$' || e2e_fail "the child pin was not deleted first"
e2e_pass "full screen toggled both ways, keys work in both, Delete refuses roots"
