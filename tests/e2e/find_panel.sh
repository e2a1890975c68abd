#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole program: Ctrl+F opens Find with the focus in its field; a name typed
# there goes to the field and not to the scene's keys; Return selects the match
# as a click would (the console's selection line names its record); F3 in the
# field steps to the next match and does not switch the labels.
# Usage: find_panel.sh BIN_DIR   (the folder holding the built vexa and vexa-import)
set -euo pipefail
. "$(dirname "$0")/e2e_lib.bash"

e2e_begin "${1:-}"
WORK=$E2E_WORK
cat >"$WORK/people.csv" <<'CSV'
id,name,city,age
1,Ada Lovelace,London,36
2,Grace Hopper,New York,85
3,Zoë Müller,Zürich,41
4,Alan Turing,London,41
5,Katherine Johnson,White Sulphur Springs,101
6,Edsger Dijkstra,Rotterdam,72
CSV
./vexa-import people.csv --label name -q -o "$WORK/people_scene.csv" >/dev/null
# The record of each name, as the record file beside the scene lists them.
record_of() { grep -F ",$1," "$WORK/people_scene.records.csv" | cut -d, -f1 | head -1; }
GRACE=$(record_of "Grace Hopper")
# The matches are listed in the scene's order, which is the records' here.
LONDON_A=$( (record_of "Ada Lovelace"; record_of "Alan Turing") | sort -n | head -1)
LONDON_B=$( (record_of "Ada Lovelace"; record_of "Alan Turing") | sort -n | tail -1)
[ -n "$GRACE" ] && [ -n "$LONDON_A" ] && [ -n "$LONDON_B" ] || e2e_fail "no records beside the scene"

E2E_LAYER=1 e2e_start people_scene.csv
e2e_mark
xdotool key ctrl+f
# The field takes the focus within two frames; a loaded machine draws slowly.
sleep 1.5
# "hopper" holds H (hide), O (geometry), P (play the channel file), E (move) and
# R (torus): none of them may reach the scene while the field has the focus.
xdotool type --delay 80 "hopper"
sleep 1
xdotool key Return
e2e_expect "^recordID: $GRACE \$" 10
e2e_expect_none '^(hide|unhide)$'
e2e_expect_none 'ZOD00001'

# A field's value: both Londoners; Return takes the first, F3 the next.
e2e_mark
xdotool key ctrl+f
sleep 1.5
xdotool key ctrl+a BackSpace
xdotool type --delay 80 "LONDON"
sleep 1
xdotool key Return
e2e_expect "^recordID: $LONDON_A \$" 10
xdotool key ctrl+f
sleep 1.5
xdotool key F3
e2e_expect "^recordID: $LONDON_B \$" 10
e2e_expect_none '^Labels (on|off)$'

# Out of the field (Escape), F3 is the labels' key again.
xdotool key Escape
sleep 0.5
e2e_mark
xdotool key F3
e2e_expect '^Labels (on|off)$' 10
e2e_pass "found Grace Hopper (record $GRACE) and both Londoners ($LONDON_A, $LONDON_B)"
