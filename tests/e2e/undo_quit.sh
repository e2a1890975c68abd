#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole program: make two towers, save with Shift+1, delete one tower, take the
# delete back with Ctrl+Z and save again: the file is the one saved before the
# delete. Then Ctrl+Y deletes it again, and with that unsaved change Ctrl+Q
# first warns and a second Ctrl+Q ends the program normally.
# Usage: undo_quit.sh BIN_DIR
source "$(dirname "$0")/e2e_lib.bash"
e2e_begin "$@"
e2e_start

e2e_step n '^New pin id: 8   branchLevel: 0$'
e2e_step n '^New pin id: 10   branchLevel: 0$'
e2e_step Tab '^pin id: 8$'
e2e_settle "$E2E_WORK/two.png"

rm -f VEXA0001.CSV
e2e_step shift+1 '^Bytes Written: [0-9]+$'
e2e_expect '^Done$'
cp VEXA0001.CSV before.csv

e2e_step Delete '^Delete id: 8   Select id: [0-9]+$'
e2e_step ctrl+z '^Undo: delete id 8 and 1 below it$'
e2e_settle "$E2E_WORK/back.png"
e2e_step shift+1 '^Bytes Written: [0-9]+$'
e2e_expect '^Done$'
cmp -s before.csv VEXA0001.CSV || {
  diff before.csv VEXA0001.CSV | head -n 6
  e2e_fail "the file saved after Ctrl+Z differs from the one saved before the delete"
}
e2e_pass "Ctrl+Z brought the deleted tower back exactly"

e2e_step ctrl+y '^Redo: delete id 8 and 1 below it$'
e2e_step ctrl+q '^Unsaved changes: press Ctrl\+Q again to quit$'
e2e_key ctrl+q
for ((i = 0; i < 100; i++)); do
  kill -0 "$E2E_VEXA_PID" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$E2E_VEXA_PID" 2>/dev/null && e2e_fail "a second Ctrl+Q did not end the program"
status=0
wait "$E2E_VEXA_PID" || status=$?
E2E_VEXA_PID=""
[ "$status" -eq 0 ] || e2e_fail "the program ended with status $status"
e2e_pass "the second Ctrl+Q quit"
