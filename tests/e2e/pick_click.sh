#!/usr/bin/env bash
# Whole program: start vexa on its own virtual X server, create a pin with N,
# find where it is drawn (screenshots with the pin shown and hidden), click on it
# and expect the pin's id line on the console.
# Usage: pick_click.sh BIN_DIR   (the folder holding the built vexa)
set -euo pipefail

BIN_DIR=$(cd "${1:?usage: pick_click.sh BIN_DIR}" && pwd)
if [ -z "${VEXA_E2E_OWN_DISPLAY:-}" ]; then
  # A server of our own, so parallel tests never share a screen or a pointer.
  exec xvfb-run -a -s "-screen 0 1280x1024x24" env VEXA_E2E_OWN_DISPLAY=1 "$0" "$@"
fi

WORK=$(mktemp -d)
VEXA_PID=""
cleanup() {
  if [ -n "$VEXA_PID" ] && kill -0 "$VEXA_PID" 2>/dev/null; then
    kill "$VEXA_PID" 2>/dev/null || true
    wait "$VEXA_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "---- console"
  cat "$WORK/console.txt" 2>/dev/null || true
  exit 1
}

# Waits up to $2 seconds for a console line matching the extended regex $1.
wait_console() {
  local pattern=$1 limit=$2 i
  for ((i = 0; i < limit * 10; i++)); do
    grep -Eq -- "$pattern" "$WORK/console.txt" 2>/dev/null && return 0
    kill -0 "$VEXA_PID" 2>/dev/null || fail "vexa ended while waiting for /$pattern/"
    sleep 0.1
  done
  fail "no console line /$pattern/ within ${limit}s"
}

shot() { import -window root "$1"; }

# Waits until two screenshots in a row are the same (the camera has stopped
# gliding), at most about 15 s; returns the last one in $1.
settle() {
  local out=$1 i
  shot "$WORK/settle-a.png"
  for ((i = 0; i < 30; i++)); do
    sleep 0.5
    shot "$WORK/settle-b.png"
    if [ "$(compare -metric AE "$WORK/settle-a.png" "$WORK/settle-b.png" null: 2>&1 || true)" = "0" ]; then
      break
    fi
    mv "$WORK/settle-b.png" "$WORK/settle-a.png"
  done
  mv "$WORK/settle-b.png" "$out" 2>/dev/null || mv "$WORK/settle-a.png" "$out"
}

# The program folder's files (scenes, textures, logo) beside a scratch working
# directory, so the logs it writes stay out of the build.
for f in "$BIN_DIR"/*; do ln -s "$f" "$WORK/"; done
cd "$WORK"
"$BIN_DIR/vexa" >"$WORK/console.txt" 2>&1 &
VEXA_PID=$!
wait_console '^System Ready' 30

# Keys go to the window under the pointer; the window fills the screen.
xdotool mousemove 640 512
sleep 1
xdotool key n
wait_console '^New pin id: [0-9]+' 10
settle "$WORK/shown.png"
xdotool key h
wait_console '^hide$' 10
settle "$WORK/hidden.png"
xdotool key h
wait_console '^unhide$' 10
settle "$WORK/again.png"

# Pixels that differ with the pin hidden belong to the pin tree or its markers,
# and all of them pick a node of that tree. Erode the mask so the click lands
# inside the drawing, then take the remaining pixel nearest its centre.
convert "$WORK/shown.png" "$WORK/hidden.png" -compose difference -composite \
  -colorspace gray -threshold 0 "$WORK/mask.png"
convert "$WORK/mask.png" -morphology Erode Disk:2 "$WORK/core.png"
pick_point() {
  convert "$1" txt:- | awk -F'[,: ]+' '
    /^#/ { next }
    $0 ~ /(white|#FFFFFF|gray\(255\)|\(255)/ { n++; xs[n] = $1; ys[n] = $2; sx += $1; sy += $2 }
    END {
      if (n == 0) exit 1
      cx = sx / n; cy = sy / n; best = -1
      for (i = 1; i <= n; i++) {
        d = (xs[i] - cx) ^ 2 + (ys[i] - cy) ^ 2
        if (best < 0 || d < best) { best = d; bx = xs[i]; by = ys[i] }
      }
      print bx, by, n
    }'
}
POINT=$(pick_point "$WORK/core.png" || pick_point "$WORK/mask.png" || true)
[ -n "$POINT" ] || fail "the pin changed no pixel on screen"
read -r X Y COUNT <<<"$POINT"
echo "clicking at $X,$Y ($COUNT pin pixels)"

# Ids of the new pin tree: the root and its first child.
ROOT_ID=$(grep -Eo '^New pin id: [0-9]+' "$WORK/console.txt" | head -1 | grep -Eo '[0-9]+$')
CHILD_ID=$((ROOT_ID + 1))
BEFORE=$(wc -l <"$WORK/console.txt")
xdotool mousemove "$X" "$Y" click 1
wait_console "^id: ($ROOT_ID|$CHILD_ID) \$" 10
AFTER=$(tail -n +"$((BEFORE + 1))" "$WORK/console.txt")
if grep -q '^camera id' <<<"$AFTER"; then
  fail "the click fell on empty space as well"
fi
echo "PASS: $(grep -E "^id: " <<<"$AFTER" | head -1)"
