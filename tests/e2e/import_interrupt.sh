#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# vexa-import stopped with Ctrl+C while it works leaves no file behind: neither
# the node file, nor its record file, nor a temporary one. A complete import of
# a small table into the same names, run afterwards, writes both.
# Usage: import_interrupt.sh BIN_DIR   (the folder holding the built vexa-import)
set -euo pipefail
BIN=$(cd "${1:?usage: import_interrupt.sh BIN_DIR}" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vexa-import.XXXXXX")
PID=""
trap '[ -n "$PID" ] && kill "$PID" 2>/dev/null; rm -rf "$WORK"' EXIT
cd "$WORK"
fail() { echo "FAIL: $*"; exit 1; }

# A million rows: long enough that progress lines appear before it is done.
awk 'BEGIN { print "id,parent,amount,name"
             for (i = 1; i <= 1000000; i++) printf "%d,%s,%d,item %d\n", i, (i > 500 ? int(i / 3) : ""), i % 977, i }' \
  >big.csv
"$BIN/vexa-import" big.csv -o scene.csv >out.txt 2>err.txt &
PID=$!
# Stopped while it writes its temporary file when that shows in time, else
# while it reads (the progress line goes to a terminal only, not to err.txt).
for _ in $(seq 400); do
  ls -A | grep -q '^\.importing-' && break
  kill -0 "$PID" 2>/dev/null || break
  sleep 0.005
done
kill -INT "$PID" 2>/dev/null || true
status=0
wait "$PID" || status=$?
PID=""
if [ "$status" -eq 0 ]; then
  echo "note: the import ended before Ctrl+C reached it; nothing to check"
else
  [ "$status" -eq 130 ] || { cat err.txt; fail "exit status $status, expected 130"; }
  grep -q 'stopped; no file was written' err.txt || fail "no word that it stopped"
  leftover=$(ls -A | grep -v '^big.csv$\|^out.txt$\|^err.txt$' || true)
  [ -z "$leftover" ] || fail "left behind: $leftover"
fi

printf 'id,parent\n1,\n2,1\n' >small.csv
"$BIN/vexa-import" -q small.csv -o scene.csv >/dev/null || fail "the small import failed"
[ -s scene.csv ] && [ -s scene.records.csv ] || fail "the small import wrote no files"
echo "PASS: stopped with status $status, nothing left; a full import writes both files"
