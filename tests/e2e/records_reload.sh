#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole program: two tables imported into one scene keep their own records
# through a save and a fresh start. `vexa people.csv packages.csv`, Shift+1
# writes VEXA0001.CSV and its record file with both tables; a new run of the
# program on VEXA0001.CSV reads every record back.
# Usage: records_reload.sh BIN_DIR
source "$(dirname "$0")/e2e_lib.bash"
e2e_begin "$@"
data="$(dirname "$0")/../data/import"
cp "$data/people.csv" "$data/packages.csv" .

e2e_start people.csv packages.csv
e2e_expect '^Imported table people\.csv: 9 rows, id=id, parent=manager_id, label=name,' 20
e2e_expect '^Imported table packages\.csv: 8 rows, no hierarchy \(one tower per row\), label=package,' 20
rm -f VEXA0001.CSV VEXA0001.records.csv
e2e_step shift+1 '^Records: 17 saved to VEXA0001\.records\.csv$'
head -n 1 VEXA0001.records.csv | grep -qx 'vexa records,2' || e2e_fail "the record file has no format line"
[ "$(grep -c '^table,' VEXA0001.records.csv)" = 2 ] || e2e_fail "the record file does not hold two tables"
grep -q '^table,1,people\.csv$' VEXA0001.records.csv || e2e_fail "no table 1 for people.csv"
grep -q '^table,2,packages\.csv$' VEXA0001.records.csv || e2e_fail "no table 2 for packages.csv"
grep -qE '^[0-9]+,c\+\+,c\+\+,12\.2,48,devel$' VEXA0001.records.csv || e2e_fail "the c++ package's row is not its own"
# Each node names its own table: people's nodes 1, packages' 2.
[ "$(e2e_rows VEXA0001.CSV type=5 table_id=1 | wc -l)" = 9 ] || e2e_fail "people's nodes do not name table 1"
[ "$(e2e_rows VEXA0001.CSV type=5 table_id=2 | wc -l)" = 8 ] || e2e_fail "packages' nodes do not name table 2"
e2e_pass "one save wrote both tables' records beside the node file"

kill "$E2E_VEXA_PID"
wait "$E2E_VEXA_PID" 2>/dev/null || true
E2E_VEXA_PID=""
e2e_start VEXA0001.CSV
e2e_expect '^Records: 17 from VEXA0001\.records\.csv$' 20
e2e_pass "a fresh run read both tables' records back"
