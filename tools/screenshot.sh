#!/usr/bin/env bash
# Takes a screenshot of Vexa showing a scene, made by the program itself on a
# virtual X server: the README's picture is docs/screenshot.png.
# Usage: tools/screenshot.sh [BIN_DIR [SCENE [OUT.png [KEYS...]]]]
#   BIN_DIR  the folder of the built vexa (build/bin)
#   SCENE    a node file in that folder (demo.csv)
#   OUT.png  where the picture goes (docs/screenshot.png)
#   KEYS     xdotool key names pressed once the scene is shown (e.g. p for the
#            channels), each followed by a short wait
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN_DIR=$(cd "${1:-$ROOT/build/bin}" && pwd)
SCENE=${2:-demo.csv}
OUT=$(realpath -m "${3:-$ROOT/docs/screenshot.png}")
shift $(( $# < 3 ? $# : 3 ))
if [ -z "${VEXA_SHOT_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" env VEXA_SHOT_DISPLAY=1 "$0" "$BIN_DIR" "$SCENE" "$OUT" "$@"
fi

WORK=$(mktemp -d)
PID=""
trap '[ -n "$PID" ] && kill "$PID" 2>/dev/null; rm -rf "$WORK"' EXIT
cp -r "$BIN_DIR"/. "$WORK"/
cd "$WORK"
./vexa "$SCENE" >console.txt 2>&1 &
PID=$!
for _ in $(seq 100); do grep -q '^Node Count' console.txt && break; sleep 0.1; done
grep -q '^Node Count' console.txt || { cat console.txt; echo "the scene did not load" >&2; exit 1; }
xdotool mousemove 1200 700  # inside the window, so keys reach it
sleep 2
for key in "$@"; do xdotool key "$key"; sleep 1.5; done
mkdir -p "$(dirname "$OUT")"
import -window root "$WORK/shot.png"
# Keep the window's drawing area only (the full-screen window may not cover
# the whole virtual screen).
convert "$WORK/shot.png" -trim +repage "$OUT"
echo "$OUT"
