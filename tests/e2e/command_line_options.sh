#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole program: the command line as a Unix program's. --help and --version
# print and exit 0 with no display at all; a wrong option prints one line and
# where help is on the error stream and exits 2 (both programs alike); a batch
# run exits 0 when it wrote its picture and 1 when its input cannot be loaded;
# "-" is standard input; a relative name is found from the working directory,
# and a file whose name starts with "http" is still a file.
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
[ "$err" = "vexa: unknown option '-x'
Try 'vexa --help' for more information." ] || e2e_fail "-x error stream: $err"
# The two programs name one version.
[ "$("$BIN/vexa" --version)" = "$("$BIN/vexa-import" --version | sed 's/^vexa-import/vexa/')" ] \
  || e2e_fail "the versions differ: $("$BIN/vexa" --version), $("$BIN/vexa-import" --version)"
e2e_pass "--help, --version and -x end at once with 0, 0 and 2"

e2e_begin "$BIN"
# Batch runs: the exit status says whether the picture is of what was asked.
batch() {  # batch EXPECTED_STATUS ARGS...
  local want=$1 got=0
  shift
  ./vexa --screenshot "$E2E_WORK/batch.png" --size 160x120 "$@" \
    >"$E2E_WORK/batch.out" 2>"$E2E_WORK/batch.err" </dev/null || got=$?
  [ "$got" = "$want" ] || e2e_fail "vexa --screenshot $*: exit $got, not $want: $(tail -n 5 "$E2E_WORK/batch.err")"
}
batch 0 demo.csv
[ -s "$E2E_WORK/batch.png" ] || e2e_fail "no picture from a good batch run"
batch 1 missing.csv
grep -q '^vexa: 1 of the files given could not be loaded$' "$E2E_WORK/batch.err" \
  || e2e_fail "a failed input is not said on the error stream: $(cat "$E2E_WORK/batch.err")"
printf 'id,type\n\000\001\n' >"$E2E_WORK/not_nodes.csv"
batch 1 demo.csv "$E2E_WORK/not_nodes.csv"
# Standard input is a node file as well as any other ("-").
got=0
./vexa --screenshot "$E2E_WORK/stdin.png" --size 160x120 - <demo.csv >"$E2E_WORK/stdin.out" 2>&1 || got=$?
[ "$got" = 0 ] || e2e_fail "a node file on standard input: exit $got"
grep -q "^Node Count: $(($(wc -l <demo.csv) - 1))$" "$E2E_WORK/stdin.out" \
  || e2e_fail "standard input was not loaded: $(tail -n 5 "$E2E_WORK/stdin.out")"
# vexa-import: 2 for a wrong command line, 1 for an input it cannot read.
got=0; ./vexa-import --bogus 2>"$E2E_WORK/imp.err" || got=$?
[ "$got" = 2 ] && [ "$(cat "$E2E_WORK/imp.err")" = "vexa-import: unknown option '--bogus'
Try 'vexa-import --help' for more information." ] || e2e_fail "vexa-import --bogus: $got, $(cat "$E2E_WORK/imp.err")"
got=0; ./vexa-import "$E2E_WORK/absent.csv" -o "$E2E_WORK/out.csv" 2>/dev/null || got=$?
[ "$got" = 1 ] || e2e_fail "vexa-import of a missing file exited $got"
e2e_pass "batch runs exit 0 with their picture, 1 without their input; vexa-import 2 and 1"
e2e_cleanup
E2E_WORK=""; E2E_XVFB_PID=""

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
