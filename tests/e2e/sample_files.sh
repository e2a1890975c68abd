#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole program: the sample files the build puts beside the program load with
# the keys a user presses, every line giving a node and no error: slots 1 to 3
# (keys 1, 2, 3) and the channel file (P), each into the running scene.
# Usage: sample_files.sh BIN_DIR
source "$(dirname "$0")/e2e_lib.bash"
e2e_begin "$@"
for f in VEXA0001.CSV VEXA0002.CSV VEXA0003.CSV ZOD00001.CSV demo.csv; do
  [ -s "$f" ] || e2e_fail "the build put no $f beside the program"
done
e2e_start

for slot in 1 2 3; do
  file=VEXA000$slot.CSV
  nodes=$(($(wc -l <"$file") - 1))
  e2e_step "$slot" "^Node Count: $nodes\$" 20
  e2e_expect '^Done$'
  e2e_expect_none '^(err|warning|WARNING)'
  e2e_expect_none 'orphan'
  echo "ok: $file loaded $nodes nodes"
done

e2e_step p '^Sample Count: 600$' 20
e2e_expect '^File Closed$'
e2e_expect_none '^(err|WARNING)'
e2e_pass "slots 1 to 3 and the channel file load cleanly"
