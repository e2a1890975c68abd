#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole program: `vexa | head -3` takes three lines and closes the pipe; the
# program goes on (the printing stops, not the program), keys still work, and a
# save still writes its file.
# Usage: closed_pipe.sh BIN_DIR
source "$(dirname "$0")/e2e_lib.bash"
e2e_begin "$@"

mkfifo out.pipe
head -3 <out.pipe >head.txt &
reader=$!
./vexa >out.pipe 2>"$E2E_WORK/console.txt" &
E2E_VEXA_PID=$!
wait "$reader"
[ "$(wc -l <head.txt)" = 3 ] || e2e_fail "head did not get its three lines"
timeout 20 xdotool search --sync --onlyvisible --name '^Vexa$' >/dev/null \
  || e2e_fail "the window did not appear"
xdotool mousemove $((E2E_W / 2)) $((E2E_H / 2))
sleep 1
kill -0 "$E2E_VEXA_PID" 2>/dev/null || e2e_fail "vexa ended when the pipe closed"

# Printing into the closed pipe on every key must not end it either.
rm -f VEXA0001.CSV
xdotool key n n shift+1
for _ in $(seq 100); do [ -s VEXA0001.CSV ] && break; sleep 0.1; done
[ -s VEXA0001.CSV ] || e2e_fail "Shift+1 wrote no VEXA0001.CSV"
sleep 0.5
kill -0 "$E2E_VEXA_PID" 2>/dev/null || e2e_fail "vexa ended while printing into the closed pipe"
e2e_pass "the closed pipe stopped the printing, not the program"
