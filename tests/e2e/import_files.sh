#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole program: vexa-import writes the same node file and record file, byte for
# byte, as the files kept in tests/data/import/expected (a table with an id and a
# parent column, one with paths, one with grouping columns, one without any
# hierarchy, and a JSON tree). Every column counts, the fixed roots' too: the
# importer's scene has no camera chosen, so its camera root keeps the step its
# last preset camera left, where the viewer's initial scene points at the first.
# Usage: import_files.sh BIN_DIR
set -euo pipefail
BIN=$(cd "${1:?usage: import_files.sh BIN_DIR}" && pwd)
DATA="$(cd "$(dirname "$0")/../data/import" && pwd)"
[ -x "$BIN/vexa-import" ] || { echo "FAIL: no vexa-import in $BIN"; exit 1; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vexa-import-files.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
export XDG_CONFIG_HOME="$WORK/config"
unset VEXA_IMPORT_MEMORY_MB

fail=0
while read -r name input options; do
  cp "$DATA/$input" .
  # shellcheck disable=SC2086 # the options are words
  if ! "$BIN/vexa-import" $options "$input" -o "$name.scene.csv" >"$name.out" 2>&1; then
    echo "FAIL: vexa-import $options $input: $(cat "$name.out")"; fail=1; continue
  fi
  for file in "$name.scene.csv" "$name.scene.records.csv"; do
    if ! cmp -s "$file" "$DATA/expected/$file"; then
      echo "FAIL: $file differs from the expected file:"
      diff <(tr , '\n' <"$DATA/expected/$file" | nl -ba) <(tr , '\n' <"$file" | nl -ba) | head -n 12 || true
      fail=1
    fi
  done
done <<'CASES'
people people.csv
paths paths.csv
levels levels.csv --levels region,country,city
packages packages.csv
tree tree.json
CASES
[ "$fail" -eq 0 ] || exit 1
echo "PASS: the importer's files are the expected ones, byte for byte"
