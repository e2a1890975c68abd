#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole program: keys as a user types them. Shift+Tab steps back, Shift+Ctrl+Tab
# forward; Shift released after the key does not stick; Caps Lock is no Shift;
# the wheel picks and selects nothing; on French and UK layouts the number keys
# are found by their place (the French "&" key is slot 1, UK Shift+2 saves 2).
# Usage: keyboard_layouts.sh BIN_DIR
source "$(dirname "$0")/e2e_lib.bash"
e2e_begin "$@"
e2e_start demo.csv
e2e_expect '^Node Count: ' 20

PIN=""
pin_after() {   # KEY...: PIN becomes the id of the pin the keys selected
  e2e_mark
  xdotool key --delay 100 "$@"
  e2e_expect '^pin id: ' 5
  sleep 0.3
  PIN=$(e2e_since_mark | grep -E '^pin id: ' | tail -n 1 | awk '{ print $3 }')
}
pin_after Tab; first=$PIN
pin_after Tab; second=$PIN
[ "$first" != "$second" ] || e2e_fail "Tab did not step: $first, $second"
pin_after shift+Tab
[ "$PIN" = "$first" ] || e2e_fail "Shift+Tab went to $PIN, not back to $first"
pin_after ctrl+shift+Tab
[ "$PIN" = "$second" ] || e2e_fail "Shift+Ctrl+Tab went to $PIN, not on to $second"
e2e_pass "Shift+Tab steps back, Shift+Ctrl+Tab forward"

# Shift+1 with the 1 released first saves; the next plain key does not see Shift.
e2e_mark
xdotool keydown shift keydown 1 keyup 1 keyup shift
e2e_expect '^Save File: VEXA0001.CSV$'
e2e_step 3 '^Open File: .*/VEXA0003.CSV$'
e2e_expect_none '^Save File: VEXA0003.CSV$'
e2e_pass "Shift does not stick after its key is released"

e2e_mark
xdotool key Caps_Lock
e2e_step 2 '^Open File: .*/VEXA0002.CSV$'
e2e_expect_none '^Save File'
xdotool key Caps_Lock
e2e_pass "Caps Lock does not turn a load into a save"

# The wheel over the sky: no pick, no camera selected, no pin stepped to.
xdotool mousemove $((E2E_W / 2)) 5
e2e_mark
xdotool click 4 click 4 click 5 click 6 click 7
sleep 1
e2e_expect_none '^(camera id|pin id)'
e2e_pass "the wheel selects nothing"
xdotool mousemove $((E2E_W / 2)) $((E2E_H / 2))

setxkbmap fr
sleep 0.5
e2e_step ampersand '^Open File: .*/VEXA0001.CSV$'
e2e_expect_none '^(Save File|Preset|preset)'
e2e_step shift+ampersand '^Save File: VEXA0001.CSV$'
e2e_step eacute '^Open File: .*/VEXA0002.CSV$'
xdotool key Caps_Lock
e2e_step ampersand '^Open File: .*/VEXA0001.CSV$'
e2e_expect_none '^Save File'
xdotool key Caps_Lock
e2e_pass "French layout: the 1 and 2 keys load their slots, Shift saves"

setxkbmap gb
sleep 0.5
e2e_step shift+2 '^Save File: VEXA0002.CSV$'
e2e_step shift+3 '^Save File: VEXA0003.CSV$'
e2e_pass "UK layout: Shift+2 and Shift+3 save their slots"
