#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole program: `vexa sample.json` imports a JSON tree: the console says what
# was chosen, a tower stands for each top-level child, its label shows above it,
# and F3 hides and shows the labels again.
# Usage: import_json.sh BIN_DIR   (the folder holding the built vexa)
set -euo pipefail
. "$(dirname "$0")/e2e_lib.bash"

e2e_begin "${1:-}"
WORK=$E2E_WORK
cat >"$WORK/sample.json" <<'JSON'
{"name": "shop", "children": [
  {"name": "fruit", "children": [{"name": "apple", "value": 30}, {"name": "pear", "value": 12}]},
  {"name": "bread", "children": [{"name": "rye", "value": 8}]},
  {"name": "cheese", "value": 5, "origin": "alps"}
]}
JSON
e2e_start sample.json
e2e_expect '^Imported JSON sample\.json: 7 items, size=value, colour=tower$' 20
e2e_expect '^6 nodes in 3 towers$'
e2e_expect '^The towers are the 3 children of "shop"$'

# The towers in their own colours: the largest (fruit) green, bread red,
# cheese blue (the palette's first entries), lit so never quite pure.
e2e_settle "$WORK/shown.png"
GREEN=$(e2e_count_pixels "$WORK/shown.png" 'g > 120 && r < 60 && b < 60')
RED=$(e2e_count_pixels "$WORK/shown.png" 'r > 120 && g < 60 && b < 60')
BLUE=$(e2e_count_pixels "$WORK/shown.png" 'b > 120 && r < 60 && g < 60')
e2e_check "green tower pixels" "$GREEN" 'n > 50'
e2e_check "red tower pixels" "$RED" 'n > 50'
e2e_check "blue tower pixels" "$BLUE" 'n > 50'

# The labels are pale yellow text; F3 takes them away and brings them back.
LABEL='r > 235 && g > 235 && b > 195 && b < 235'
WITH=$(e2e_count_pixels "$WORK/shown.png" "$LABEL")
e2e_check "label pixels" "$WITH" 'n > 30'
e2e_mark
e2e_key F3
e2e_expect '^Labels off$'
e2e_settle "$WORK/hidden.png"
WITHOUT=$(e2e_count_pixels "$WORK/hidden.png" "$LABEL")
e2e_check "label pixels with F3" "$WITHOUT" 'n < 5'
e2e_key F3
e2e_expect '^Labels on$'
e2e_pass "towers $GREEN/$RED/$BLUE pixels, label pixels $WITH then $WITHOUT"
