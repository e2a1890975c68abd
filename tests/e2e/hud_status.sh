#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole program: the on-screen layer. With the scene at rest the status line
# holds still; N creates a pin and the selection at the status line's left
# changes to it; F1 covers the scene with help; F2 hides the layer again.
# Usage: hud_status.sh BIN_DIR
set -euo pipefail
. "$(dirname "$0")/e2e_lib.bash"

e2e_begin "${1:-}"
WORK=$E2E_WORK
e2e_start
e2e_settle "$WORK/bare.png"

# The left part of the status line: selection, marked, axes (the frame figures
# on the right change by themselves).
status() { convert "$1" -crop 260x18+0+$((E2E_H - 18)) +repage "$2"; }
differs() { [ "$(e2e_diff "$1" "$2")" != "0" ]; }

e2e_step F2 '^On-screen layer on$'
sleep 1
e2e_shot "$WORK/on-a.png"
sleep 1
e2e_shot "$WORK/on-b.png"
status "$WORK/on-a.png" "$WORK/status-a.png"
status "$WORK/on-b.png" "$WORK/status-b.png"
status "$WORK/bare.png" "$WORK/status-bare.png"
differs "$WORK/status-a.png" "$WORK/status-b.png" && e2e_fail "the status line changed with nothing done"
differs "$WORK/status-bare.png" "$WORK/status-a.png" || e2e_fail "no status line on screen"
e2e_check "white status text" "$(e2e_count_pixels "$WORK/status-a.png" 'r > 200 && g > 200 && b > 200')" 'n > 40'

e2e_step n '^New pin id: [0-9]+'
sleep 1
e2e_shot "$WORK/after-n.png"
status "$WORK/after-n.png" "$WORK/status-n.png"
differs "$WORK/status-b.png" "$WORK/status-n.png" || e2e_fail "the status line did not change after N"

# Help covers the middle of the screen with its dark panel and text (drawn
# smooth: its strokes are light grey as well as white).
e2e_key F1
sleep 1
e2e_shot "$WORK/help.png"
convert "$WORK/help.png" -crop 400x300+312+234 +repage "$WORK/help-mid.png"
e2e_check "help text in the middle" \
  "$(e2e_count_pixels "$WORK/help-mid.png" 'r > 150 && g > 150 && b > 150')" 'n > 300'
e2e_check "the dark panel behind it" \
  "$(e2e_count_pixels "$WORK/help-mid.png" 'r < 30 && g < 30 && b < 35')" 'n > 60000'
e2e_key F1

e2e_step F2 '^On-screen layer off$'
e2e_pass "status line and help on screen"
