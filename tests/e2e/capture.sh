#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole program: pictures and movies. Batch runs in a hidden window of the given
# size (--screenshot, --movie through ffmpeg, the PNG folder when ffmpeg is not
# on PATH, a bad value refused), then F12 and Shift+F12 in the running viewer.
# Usage: capture.sh BIN_DIR
set -euo pipefail
. "$(dirname "$0")/e2e_lib.bash"

e2e_begin "${1:-}"
WORK=$E2E_WORK

console() { tr -d '\000' <"$WORK/console.txt"; }
frames_of() {
  ffprobe -v error -count_frames -select_streams v:0 \
    -show_entries stream=nb_read_frames -of csv=p=0 "$1"
}

# --screenshot: the requested size, and a picture, not an empty frame.
./vexa --screenshot shot.png --size 800x600 --frames 10 demo.csv >console.txt 2>&1 \
  || e2e_fail "--screenshot ended with status $?"
console | grep -q '^Picture saved: shot\.png (800x600)$' || e2e_fail "no picture line"
[ "$(identify -format '%wx%h' shot.png)" = "800x600" ] || e2e_fail "shot.png is not 800x600"
COLOURS=$(convert shot.png -format '%k' info:)
e2e_check "colours in the picture" "$COLOURS" 'n > 100'

# The default of one frame is the scene as the viewer first shows it, not the
# frame drawn before the loaded scene's first update.
./vexa --screenshot first.png --size 320x240 demo.csv >console.txt 2>&1 \
  || e2e_fail "--screenshot with one frame ended with status $?"
e2e_check "colours in the one-frame picture" "$(convert first.png -format '%k' info:)" 'n > 100'

# --movie through ffmpeg: exactly the frames asked for.
if command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null; then
  ./vexa --movie clip.mp4 --frames 24 --size 320x240 --play demo.csv >console.txt 2>&1 \
    || e2e_fail "--movie ended with status $?"
  console | grep -q '^Movie saved: clip\.mp4 (320x240, 24 frames, 0 dropped)$' \
    || e2e_fail "no movie line"
  e2e_check "frames in clip.mp4" "$(frames_of clip.mp4)" 'n == 24'
  [ "$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 clip.mp4)" = "320,240" ] \
    || e2e_fail "clip.mp4 is not 320x240"
else
  echo "ffmpeg is not installed: the MP4 case is left out"
fi

# Without ffmpeg on PATH the frames are PNG pictures in a folder.
env PATH=/nonexistent ./vexa --movie bare.mp4 --frames 7 --size 160x120 demo.csv \
  >console.txt 2>&1 || e2e_fail "--movie without ffmpeg ended with status $?"
console | grep -q '^ffmpeg is not on PATH: the frames go to bare-frames/ as PNG pictures$' \
  || e2e_fail "no line about the missing ffmpeg"
e2e_check "pictures in bare-frames/" "$(ls bare-frames | grep -c '^frame-[0-9]*\.png$')" 'n == 7'
[ ! -e bare.mp4 ] || e2e_fail "a movie file without ffmpeg"

# A bad value: a message, status 2, nothing written.
STATUS=0
./vexa --screenshot bad.png --size 0x0 demo.csv >console.txt 2>&1 || STATUS=$?
e2e_check "status for --size 0x0" "$STATUS" 'n == 2'
console | grep -q '^vexa: --size wants WIDTHxHEIGHT' || e2e_fail "no message for --size 0x0"
[ ! -e bad.png ] || e2e_fail "bad.png was written"

# A picture that cannot be written: the reason, status 1.
STATUS=0
./vexa --screenshot no-such-folder/x.png demo.csv >console.txt 2>&1 || STATUS=$?
e2e_check "status for an unwritable picture" "$STATUS" 'n == 1'
console | grep -q '^Picture not saved: no-such-folder/x\.png: No such file or directory$' \
  || e2e_fail "no message for the unwritable picture"

# Names planted by someone else: nothing is written through a link, into a FIFO
# or a device; the run says why and ends with status 1 at once.
echo "keep me" >victim.txt
ln -s victim.txt link.png
ln -s /dev/null device-link.png
mkfifo fifo.png
for CASE in "link.png|link.png is a symbolic link" \
            "device-link.png|device-link.png is a symbolic link" \
            "fifo.png|fifo.png is not a regular file (a FIFO, socket, device or folder)" \
            "/dev/null|/dev/null is not a regular file (a FIFO, socket, device or folder)"; do
  NAME=${CASE%%|*}
  STATUS=0
  timeout 120 ./vexa --screenshot "$NAME" --size 160x120 demo.csv >console.txt 2>&1 || STATUS=$?
  e2e_check "status for --screenshot $NAME" "$STATUS" 'n == 1'
  console | grep -qxF "Picture not saved: ${CASE#*|}" || e2e_fail "no refusal for $NAME: $(console | tail -n 3)"
done
[ "$(cat victim.txt)" = "keep me" ] || e2e_fail "victim.txt was written through the link"
[ -L link.png ] && [ -L device-link.png ] && [ -p fifo.png ] || e2e_fail "a planted name was replaced"
[ -c /dev/null ] || e2e_fail "/dev/null is no longer a device"

# Hidden files of killed saves, imports and recordings: a day-old one of ours
# goes at start-up from the working directory and the desktop's picture folder
# (the picture itself goes elsewhere, so no commit sweeps these), a fresh one stays.
mkdir -p shots pictures/Vexa
for DEBRIS in .saving-Old111 .importing-Old222 .vexa-writing-Old333 pictures/Vexa/.vexa-writing-Old555; do
  echo debris >"$DEBRIS"
  touch -d '2 days ago' "$DEBRIS"
done
echo running >.vexa-writing-Fresh4
XDG_PICTURES_DIR="$WORK/pictures" ./vexa --screenshot shots/swept.png --size 160x120 demo.csv \
  >console.txt 2>&1 || e2e_fail "--screenshot shots/swept.png ended with status $?"
for DEBRIS in .saving-Old111 .importing-Old222 .vexa-writing-Old333 pictures/Vexa/.vexa-writing-Old555; do
  [ ! -e "$DEBRIS" ] || e2e_fail "$DEBRIS was left at start-up"
done
[ -e .vexa-writing-Fresh4 ] || e2e_fail "a fresh temporary file was removed"
rm -f .vexa-writing-Fresh4

# The running viewer: F12 saves what the window shows, Shift+F12 records.
e2e_start demo.csv
e2e_expect '^Node Count' 30
e2e_step F12 '^Picture saved: vexa-[0-9]{8}-[0-9]{6}\.png \(1024x768\)$'
SHOT=$(e2e_since_mark | sed -n 's/^Picture saved: \(vexa-[^ ]*\.png\) .*/\1/p' | head -n 1)
[ "$(identify -format '%wx%h' "$SHOT")" = "1024x768" ] || e2e_fail "$SHOT is not 1024x768"
if command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null; then
  e2e_step shift+F12 '^Recording vexa-[0-9]{8}-[0-9]{6}\.mp4 \(1024x768, 60 frames per second; Shift\+F12 stops\)$'
  sleep 2
  e2e_step shift+F12 '^Movie saved: vexa-[0-9]{8}-[0-9]{6}\.mp4 \(1024x768, [0-9]+ frames, [0-9]+ dropped\)$' 30
  LINE=$(e2e_since_mark | grep '^Movie saved:')
  MOVIE=$(sed 's/^Movie saved: \([^ ]*\) .*/\1/' <<<"$LINE")
  WRITTEN=$(sed 's/.*, \([0-9]*\) frames,.*/\1/' <<<"$LINE")
  e2e_check "frames recorded in 2 s or more, at 60 a second" "$WRITTEN" 'n >= 100'
  e2e_check "frames in $MOVIE" "$(frames_of "$MOVIE")" "n == $WRITTEN"
fi
kill -0 "$E2E_VEXA_PID" 2>/dev/null || e2e_fail "vexa ended"
e2e_pass "batch pictures and movies, F12 and Shift+F12"
