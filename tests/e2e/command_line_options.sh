#!/usr/bin/env bash
# Whole program: the command line as a Unix program's. --help and --version
# print and exit 0 with no display at all; a wrong option prints the usage on
# the error stream and exits 2; a relative name is found from the working
# directory, and a file whose name starts with "http" is still a file.
# Usage: command_line_options.sh BIN_DIR
source "$(dirname "$0")/e2e_lib.bash"
BIN=$(cd "${1:?usage: command_line_options.sh BIN_DIR}" && pwd)

status=0
out=$(env -u DISPLAY "$BIN/vexa" --help 2>&1) || status=$?
[ "$status" = 0 ] || e2e_fail "--help exited $status"
grep -q '^Usage: vexa ' <<<"$out" || e2e_fail "--help printed: $out"
grep -q 'System Ready' <<<"$out" && e2e_fail "--help started the program"
status=0
out=$(env -u DISPLAY "$BIN/vexa" --version 2>&1) || status=$?
[ "$status" = 0 ] && grep -Eq '^vexa [0-9]' <<<"$out" || e2e_fail "--version: $status, $out"
status=0
env -u DISPLAY "$BIN/vexa" -x demo.csv >/tmp/vexa-opt-out.$$ 2>/tmp/vexa-opt-err.$$ || status=$?
out=$(cat /tmp/vexa-opt-out.$$); err=$(cat /tmp/vexa-opt-err.$$); rm -f /tmp/vexa-opt-*.$$
[ "$status" = 2 ] || e2e_fail "-x exited $status"
[ -z "$out" ] || e2e_fail "-x printed on standard output: $out"
grep -q "^vexa: unknown option '-x'$" <<<"$err" && grep -q '^Usage: vexa ' <<<"$err" \
  || e2e_fail "-x error stream: $err"
e2e_pass "--help, --version and -x end at once with 0, 0 and 2"

e2e_begin "$BIN"
# A scene in a folder of its own, named as the program's folder never has it.
mkdir -p "$E2E_WORK/elsewhere"
head -n 1 demo.csv >"$E2E_WORK/elsewhere/mine.csv"
sed -n 2,4p demo.csv >>"$E2E_WORK/elsewhere/mine.csv"
cp "$E2E_WORK/elsewhere/mine.csv" "$E2E_WORK/elsewhere/httpd_sample.csv"
cd "$E2E_WORK/elsewhere"
"$E2E_WORK/vexa" ./mine.csv httpd_sample.csv >"$E2E_WORK/console.txt" 2>&1 &
E2E_VEXA_PID=$!
e2e_expect '^System Ready\.\.\.' 30
e2e_expect "^Open File: $E2E_WORK/elsewhere/./mine.csv$" 20
e2e_expect "^Open File: $E2E_WORK/elsewhere/httpd_sample.csv$" 20
[ "$(e2e_since_mark | grep -c '^Node Count: 3$')" = 2 ] || e2e_fail "both files should load 3 nodes"
e2e_expect_none 'err 4288'
grep -A1 '^httpd_sample.csv$' <(e2e_since_mark) | grep -q '^flag: 0 $' \
  || e2e_fail "httpd_sample.csv taken as a page address"
e2e_pass "relative names load from the working directory; httpd_sample.csv is a file"
