#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole program: create pins (N, Shift+N), step through them (Tab, Return,
# Shift+Return), recolour (=, -) and reshape (O) one, see it on screen, save
# the scene with Shift+1 and check the file's values, delete the pin (Delete),
# load the file back with 1 and save again with Shift+2 to see what the load
# added.
# Usage: edit_save_load.sh BIN_DIR
source "$(dirname "$0")/e2e_lib.bash"
e2e_begin "$@"
e2e_start

# Pure green pixels: nothing in the initial scene has them (the ground is
# blue to sand, the lines blue, the markers red and yellow).
GREEN='g > 120 && r < 70 && b < 70'

e2e_step n '^New pin id: 8   branchLevel: 0$'
e2e_step shift+n '^New pin id: 10   branchLevel: 1$'
e2e_step n '^New pin id: 11   branchLevel: 0$'
e2e_step Tab '^pin id: 8$'                      # wraps from the last root to the first
e2e_step Return '^pin id: 10   branchLevel: 1$'  # down to the child made last
e2e_step Tab '^pin id: 9$'                      # siblings wrap
e2e_step shift+Return '^pin id: 8   branchLevel: 0$'
e2e_settle "$E2E_WORK/teal.png"
e2e_check "green pixels before the colour change" "$(e2e_count_pixels "$E2E_WORK/teal.png" "$GREEN")" 'n < 50'

e2e_step equal '^color index: 1   r: 0   g: 255   b: 0$'
e2e_step minus '^color index: 0   r: 50   g: 101   b: 101$'
e2e_step equal '^color index: 1   r: 0   g: 255   b: 0$'
e2e_step o '^geometry: 0$'   # the pin (16) wraps to the wire cube
e2e_step o '^geometry: 1$'   # the solid cube
e2e_settle "$E2E_WORK/green.png"
e2e_check "green pixels of the green cube" "$(e2e_count_pixels "$E2E_WORK/green.png" "$GREEN")" 'n > 500'

# ---- save to slot 1 and check the file
rm -f VEXA0001.CSV
e2e_step shift+1 '^Bytes Written: [0-9]+$'
e2e_expect '^Done$'
[ -f VEXA0001.CSV ] || e2e_fail "Shift+1 wrote no VEXA0001.CSV in the working directory"
bad=$(awk -F, 'NF != 94 { print NR ": " NF }' VEXA0001.CSV)
[ -z "$bad" ] || e2e_fail "lines without 94 columns: $bad"
[ "$(wc -l <VEXA0001.CSV)" -eq 13 ] || e2e_fail "expected a header and 12 node lines"
[ "$(head -c 3 VEXA0001.CSV)" = "id," ] || e2e_fail "the header does not start with id"

# Rows 2..8 are the world root, the camera root, four cameras and the grid
# root; the pins follow, each root before its children.
expect_row() {  # ROW column=value ...
  local row=$1 kv name want got; shift
  for kv in "$@"; do
    name=${kv%%=*} want=${kv#*=}
    got=$(e2e_col VEXA0001.CSV "$row" "$name")
    [ "$got" = "$want" ] || e2e_fail "VEXA0001.CSV row $row: $name is $got, expected $want"
  done
}
expect_row 2 id=1 type=0
expect_row 3 id=2 type=1 branch_level=0
expect_row 8 id=7 type=6
expect_row 9 id=8 type=5 branch_level=0 parent_id=0 child_count=2 color_index=1 \
  color_r=0 color_g=255 color_b=0 color_a=255 geometry=1 translate_x=0.000000 size=420
expect_row 10 id=9 type=5 parent_id=8 branch_level=1 topo=3 geometry=7 color_index=0
expect_row 11 id=10 type=5 parent_id=8 branch_level=1
expect_row 12 id=11 type=5 parent_id=0 branch_level=0 child_count=1 geometry=16 translate_x=-15.000000
expect_row 13 id=12 type=5 parent_id=11 branch_level=1
e2e_pass "the saved file holds the edited pins"

# ---- delete the green pin with its children
e2e_mark
e2e_key Delete
e2e_expect '^Delete id: 8   Select id: 11$'
e2e_since_mark | grep -q '^Delete id: 10   Select id: 9$' || e2e_fail "child 10 was not deleted first"
e2e_since_mark | grep -q '^Delete id: 9   Select id: 8$' || e2e_fail "child 9 was not deleted"
e2e_settle "$E2E_WORK/deleted.png"
e2e_check "green pixels after Delete" "$(e2e_count_pixels "$E2E_WORK/deleted.png" "$GREEN")" 'n < 50'

# ---- load slot 1 back (from the program's folder, which is the working directory)
e2e_step 1 '^Node Count: 12$'
e2e_expect '^Done$'
e2e_settle "$E2E_WORK/loaded.png"
e2e_check "green pixels after loading" "$(e2e_count_pixels "$E2E_WORK/loaded.png" "$GREEN")" 'n > 500'

# The load reused the fixed roots and cameras and added the two pin trees.
e2e_step shift+2 '^Bytes Written: [0-9]+$'
e2e_expect '^Done$'
count() { e2e_rows VEXA0002.CSV "$@" | wc -l; }
[ "$(count type=0)" -eq 1 ] || e2e_fail "the world root was duplicated"
[ "$(count type=1)" -eq 5 ] || e2e_fail "cameras were duplicated"
[ "$(count type=6)" -eq 1 ] || e2e_fail "the grid root was duplicated"
[ "$(count type=5 branch_level=0)" -eq 3 ] || e2e_fail "expected pin roots 11 and two loaded ones"
green=$(e2e_rows VEXA0002.CSV type=5 branch_level=0 geometry=1 color_index=1 color_g=255 child_count=2)
[ "$(wc -l <<<"$green")" -eq 1 ] || e2e_fail "expected one green cube root with two children"
id=$(e2e_col VEXA0002.CSV "$green" id)
[ "$id" -gt 12 ] || e2e_fail "the loaded root got id $id, an id issued before"
e2e_pass "pins created, edited, saved, deleted and loaded back (green root now id $id)"
