#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a folder of src/ includes a header of a layer above it. The order,
# bottom to top, is the one in docs/layers.md; main.cpp sits above them all.
# Given a build folder, also fails when a layer's library needs a symbol that only
# a library above it defines (a call upward through a declaration of its own).
# Drawing stands beside the commands, not on them: render neither includes nor
# needs anything of commands (the animation step and a click's selection rules
# are the commands'; render only draws and reads back).
#   tools/check_layers.sh [BUILD_DIR]
set -euo pipefail
BUILD=${1:-}
[ -z "$BUILD" ] || BUILD=$(cd "$BUILD" && pwd)
cd "$(dirname "$0")/../src"
LAYERS=(platform core sdk io import commands render input ui display app)
# A layer that stands on the layers below another one only: "layer:other" means
# layer may use nothing of other (nor, as for every layer, of anything above it).
APART=(render:commands)

rank() {  # rank LAYER: its place in the order, or nothing for an unknown folder
  local i
  for i in "${!LAYERS[@]}"; do
    [ "${LAYERS[$i]}" = "$1" ] && { echo "$i"; return; }
  done
}

# apart LAYER: the layer whose rank is LAYER's own limit (empty when none).
apart() {
  local pair
  for pair in "${APART[@]}"; do
    [ "${pair%%:*}" = "$1" ] && { echo "${pair#*:}"; return; }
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
    elif [ "$target" = "$(apart "$dir")" ]; then
      echo "check_layers: $file:$line: $dir includes $target, which it must stand apart from" >&2
      status=1
    fi
  done < <(grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' -r "$dir" --include='*.h' --include='*.cpp' || true)
done
[ "$status" -eq 0 ] && echo "check_layers: every include goes down the order"

if [ -n "$BUILD" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  for i in "${!LAYERS[@]}"; do
    lib="$BUILD/libvexa_${LAYERS[$i]}.a"
    [ -f "$lib" ] || continue
    # Strong definitions only: a template or inline function may be emitted weak anywhere.
    nm -C --defined-only "$lib" | awk 'NF >= 3 && $2 ~ /^[TDBR]$/ { $1 = ""; $2 = ""; print substr($0, 3) }' |
      sort -u >"$work/defined.$i"
    nm -C --undefined-only "$lib" | awk '$1 == "U" { $1 = ""; print substr($0, 2) }' |
      sort -u >"$work/needed.$i"
  done
  calls=0
  for i in "${!LAYERS[@]}"; do
    [ -f "$work/needed.$i" ] || continue
    for j in "${!LAYERS[@]}"; do
      [ "$j" -gt "$i" ] && [ -f "$work/defined.$j" ] || continue
      while IFS= read -r symbol; do
        echo "check_layers: vexa_${LAYERS[$i]} calls $symbol of vexa_${LAYERS[$j]}, a layer above it" >&2
        calls=1
      done < <(comm -12 "$work/needed.$i" "$work/defined.$j")
    done
  done
  for pair in "${APART[@]}"; do
    i=$(rank "${pair%%:*}") j=$(rank "${pair#*:}")
    [ -f "$work/needed.$i" ] && [ -f "$work/defined.$j" ] || continue
    while IFS= read -r symbol; do
      echo "check_layers: vexa_${LAYERS[$i]} calls $symbol of vexa_${LAYERS[$j]}, which it must stand apart from" >&2
      calls=1
    done < <(comm -12 "$work/needed.$i" "$work/defined.$j")
  done
  if [ "$calls" -eq 0 ]; then echo "check_layers: no library calls a layer above it"; else status=1; fi
fi
exit "$status"
