#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes a picture of Vexa showing a scene with the program's own batch mode (a
# hidden window, no screen taken): the README's picture is docs/screenshot.png.
# Usage: tools/screenshot.sh [BIN_DIR [SCENE [OUT.png [VEXA OPTIONS...]]]]
#   BIN_DIR  the folder of the built vexa (build/bin)
#   SCENE    a node file in that folder (demo.csv)
#   OUT.png  where the picture goes (docs/screenshot.png)
#   OPTIONS  more batch options for vexa (--size 1280x800 --frames 150 --play)
# Without an X display it starts a virtual one (xvfb-run).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN_DIR=$(cd "${1:-$ROOT/build/bin}" && pwd)
SCENE=${2:-demo.csv}
OUT=$(realpath -m "${3:-$ROOT/docs/screenshot.png}")
shift $(( $# < 3 ? $# : 3 ))
OPTIONS=("$@")
[ ${#OPTIONS[@]} -gt 0 ] || OPTIONS=(--size 1280x800 --frames 150 --play)

# The program's folder is the working directory, as ./dev run has it, in a
# scratch copy so that the run leaves nothing behind in the build.
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cp -r "$BIN_DIR"/. "$WORK"/
mkdir -p "$(dirname "$OUT")"
cd "$WORK"
run=(./vexa --screenshot "$OUT" "${OPTIONS[@]}" -- "$SCENE")
if [ -z "${DISPLAY:-}" ]; then run=(xvfb-run -a -s "-screen 0 1280x1024x24" "${run[@]}"); fi
"${run[@]}" >console.txt 2>&1 || { tr -d '\000' <console.txt | tail -n 20; exit 1; }
echo "$OUT"
