#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a source file, build file or script of the tree lacks its licence
# line (SPDX-License-Identifier) among its first three lines. Outside a git
# checkout (a source tarball) there is nothing to list, and nothing to check.
#   tools/check_spdx.sh
set -euo pipefail
cd "$(dirname "$0")/.."
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "check_spdx: not a git checkout, skipped"; exit 0; }
missing=0
while IFS= read -r f; do
  [ -f "$f" ] || continue
  case "$f" in
    *.cpp|*.h|*.c|*.sh|*.bash|CMakeLists.txt|*/CMakeLists.txt|dev|.ci/run) ;;
    *) continue ;;
  esac
  if ! head -n 3 "$f" | grep -q 'SPDX-License-Identifier: MIT'; then
    echo "check_spdx: $f has no licence line" >&2
    missing=1
  fi
done < <(git ls-files)
[ "$missing" -eq 0 ] && echo "check_spdx: every source file names its licence"
exit "$missing"
