#!/usr/bin/env bash
# Fails when a folder of src/ includes a header of a layer above it. The order,
# bottom to top, is the one in docs/layers.md; main.cpp sits above them all.
set -euo pipefail
cd "$(dirname "$0")/../src"
LAYERS=(platform core sdk io import commands render input display app)

rank() {  # rank LAYER: its place in the order, or nothing for an unknown folder
  local i
  for i in "${!LAYERS[@]}"; do
    [ "${LAYERS[$i]}" = "$1" ] && { echo "$i"; return; }
  done
}

status=0
for dir in */; do
  dir=${dir%/}
  own=$(rank "$dir")
  if [ -z "$own" ]; then
    echo "check_layers: src/$dir is not in the layer order" >&2
    status=1
    continue
  fi
  while IFS=: read -r file line text; do
    target=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z_]*\)\/.*/\1/p' <<<"$text")
    [ -n "$target" ] || continue
    other=$(rank "$target")
    if [ -z "$other" ]; then
      echo "check_layers: $file:$line includes from unknown folder $target" >&2
      status=1
    elif [ "$other" -gt "$own" ]; then
      echo "check_layers: $file:$line: $dir includes $target, a layer above it" >&2
      status=1
    fi
  done < <(grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' -r "$dir" --include='*.h' --include='*.cpp' || true)
done
[ "$status" -eq 0 ] && echo "check_layers: every include goes down the order"
exit "$status"
