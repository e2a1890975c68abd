#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole program: node files and a record page address on the command line.
# The demo scene loads at the first frame, the address is taken as one, a
# missing file is reported and skipped, and a save right away writes the demo
# scene back with every node in the same order and shape.
# Usage: command_line.sh BIN_DIR
source "$(dirname "$0")/e2e_lib.bash"
e2e_begin "$@"
[ -f demo.csv ] || e2e_fail "the build put no demo.csv beside the program"
NODES=$(($(wc -l <demo.csv) - 1))
e2e_start demo.csv http://records.example.test/show missing.csv

e2e_expect '^Node Count: '"$NODES"'$' 20
e2e_expect '^err 4288 - cannot open file $' 20
console=$(e2e_since_mark)
# Each argument is echoed, then classified (1: page address, 0: node file).
args=$(grep -A1 -E '^(demo\.csv|http://records\.example\.test/show|missing\.csv)$' <<<"$console" | grep -v '^--$')
[ "$args" = "demo.csv
flag: 0 
http://records.example.test/show
flag: 1 
missing.csv
flag: 0 " ] || e2e_fail "argument lines: $args"
grep -q "^Failed to open/create file: No such file or directory$" <<<"$console" \
  || e2e_fail "no system error report for missing.csv"
grep -q "^Open File: $E2E_WORK/missing.csv$" <<<"$console" \
  || e2e_fail "missing.csv was not looked for in the program's folder"

# The demo is on screen: the blue sphere tower among others (parts of the demo
# turn, so it never comes to rest).
sleep 2
e2e_shot "$E2E_WORK/demo.png"
e2e_check "blue sphere pixels" "$(e2e_count_pixels "$E2E_WORK/demo.png" 'b > 150 && r < 40 && g < 40')" 'n > 500'

# Saved again, the scene has the demo's nodes in the demo's order. (A node fed
# a scale by a channel has scale 0 until a channel file is loaded.)
e2e_step shift+1 '^Bytes Written: [0-9]+$'
e2e_expect '^Done$'
shape() {
  awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) c[$i] = i; next }
    { print $c["type"], $c["branch_level"], $c["child_count"], $c["geometry"], $c["topo"],
        $c["facet"], $c["color_index"], ($c["channel_y"] ? "-" : $c["scale_x"]), $c["texture_id"], $c["channel_x"],
        $c["channel_y"], $c["channel_z"] }' "$1"
}
diff <(shape demo.csv) <(shape VEXA0001.CSV) >"$E2E_WORK/shape.diff" \
  || { cat "$E2E_WORK/shape.diff"; e2e_fail "the saved scene differs from demo.csv"; }
e2e_pass "demo.csv ($NODES nodes) loaded from the command line and saved back unchanged in shape"
