#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks an installed Vexa: every file a desktop and a packager expect is in
# place and valid, and the installed program, started from an empty folder,
# finds its own files and saves where the desktop keeps pictures.
#   check_install.sh --install BUILD_DIR VERSION   cmake --install into a scratch prefix
#   check_install.sh --deb PACKAGE.deb VERSION     dpkg -x the package into a scratch root
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "PASS: $*"; }

mode=${1:?usage: check_install.sh --install BUILD_DIR VERSION | --deb PACKAGE VERSION}
source=${2:?the build folder or the package}
version=${3:?the version}
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/vexa-install.XXXXXX")
XVFB_PID=""
VEXA_PID=""
cleanup() {
  local status=$?
  for pid in $VEXA_PID $XVFB_PID; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ -n "${KEEP:-}" ]; then echo "kept $SCRATCH"; else rm -rf "$SCRATCH"; fi
  exit "$status"
}
trap cleanup EXIT

case $mode in
  --install)
    cmake --install "$source" --prefix "$SCRATCH/root/usr" >"$SCRATCH/install.txt" \
      || { cat "$SCRATCH/install.txt"; fail "cmake --install"; }
    ;;
  --deb)
    [ -f "$source" ] || fail "no package $source"
    dpkg-deb -x "$source" "$SCRATCH/root"
    [ "$(dpkg-deb -f "$source" Package)" = vexa ] || fail "the package is not named vexa"
    [ "$(dpkg-deb -f "$source" Version)" = "$version" ] \
      || fail "package version $(dpkg-deb -f "$source" Version), not $version"
    depends=$(dpkg-deb -f "$source" Depends)
    for lib in libc6 libglut libglu libsoil libgtk-3 libpng libjpeg libcsv libx11; do
      grep -q "$lib" <<<"$depends" || fail "the package does not depend on $lib: $depends"
    done
    pass "package vexa $version, depending on $depends"
    ;;
  *) fail "unknown mode $mode" ;;
esac
ROOT=$SCRATCH/root/usr

# ---- the tree, listed
(cd "$SCRATCH/root" && find . -type f -o -type l | sort) >"$SCRATCH/tree.txt"
for f in bin/vexa bin/vexa-import \
  share/vexa/demo.csv share/vexa/VEXA0001.CSV share/vexa/VEXA0002.CSV share/vexa/VEXA0003.CSV \
  share/vexa/ZOD00001.CSV share/vexa/Orrex-Q-Logo-42900.bmp share/vexa/vexamaps/map00001.jpg \
  share/applications/vexa.desktop share/icons/hicolor/scalable/apps/vexa.svg \
  share/icons/hicolor/256x256/apps/vexa.png share/mime/packages/vexa.xml \
  share/bash-completion/completions/vexa share/bash-completion/completions/vexa-import \
  share/man/man1/vexa.1.gz share/man/man1/vexa-import.1.gz \
  share/doc/vexa/copyright share/doc/vexa/NEWS share/doc/vexa/README.md; do
  grep -qx "./usr/$f" "$SCRATCH/tree.txt" || fail "not installed: $f"
done
# Nothing of the build's own (tests, benchmarks, tools, libraries) goes with it.
extra=$(grep -v -E '^\./usr/(bin/vexa|bin/vexa-import|share/(vexa|applications|icons|mime|bash-completion|man|doc)/.*)$' \
  "$SCRATCH/tree.txt" || true)
[ -z "$extra" ] || fail "installed beyond the program: $extra"
[ -x "$ROOT/bin/vexa" ] && [ -x "$ROOT/bin/vexa-import" ] || fail "the programs are not executable"
pass "$(wc -l <"$SCRATCH/tree.txt") files installed, each one expected"

# ---- each file valid
desktop-file-validate "$ROOT/share/applications/vexa.desktop" || fail "vexa.desktop is not valid"
grep -qx 'Exec=vexa %F' "$ROOT/share/applications/vexa.desktop" || fail "vexa.desktop does not start vexa"
grep -qx 'Icon=vexa' "$ROOT/share/applications/vexa.desktop" || fail "vexa.desktop names another icon"
xmllint --noout "$ROOT/share/icons/hicolor/scalable/apps/vexa.svg" || fail "the SVG icon is not well-formed"
png=$(od -An -tx1 -j16 -N8 "$ROOT/share/icons/hicolor/256x256/apps/vexa.png" | tr -d ' \n')
[ "$png" = 0000010000000100 ] || fail "the PNG icon is not 256 x 256 (IHDR $png)"
xmllint --noout "$ROOT/share/mime/packages/vexa.xml" || fail "the file type is not well-formed"
mkdir -p "$SCRATCH/mime/packages"
cp "$ROOT/share/mime/packages/vexa.xml" "$SCRATCH/mime/packages/"
update-mime-database "$SCRATCH/mime" 2>"$SCRATCH/mime.txt" || { cat "$SCRATCH/mime.txt"; fail "update-mime-database"; }
[ -s "$SCRATCH/mime/magic" ] && grep -q 'application/x-vexa-nodes' "$SCRATCH/mime/magic" \
  || fail "the node files' header is not in the type database's magic"
# With the desktop's own types beside it, a node file is ours and any other
# table stays a table, whatever its name.
if command -v gio >/dev/null && [ -f /usr/share/mime/packages/freedesktop.org.xml ]; then
  cp /usr/share/mime/packages/freedesktop.org.xml "$SCRATCH/mime/packages/"
  update-mime-database "$SCRATCH/mime" 2>/dev/null
  printf 'name,value\n1,2\n' >"$SCRATCH/table.csv"
  cp "$ROOT/share/vexa/demo.csv" "$SCRATCH/scene.csv"
  cp "$ROOT/share/vexa/VEXA0001.CSV" "$SCRATCH/SLOT.CSV"
  type_of() {
    XDG_DATA_HOME=$SCRATCH XDG_DATA_DIRS=$SCRATCH gio info -a standard::content-type "$1" \
      | sed -n 's/^ *standard::content-type: //p'
  }
  [ "$(type_of "$SCRATCH/scene.csv")" = application/x-vexa-nodes ] || fail "demo.csv is $(type_of "$SCRATCH/scene.csv")"
  [ "$(type_of "$SCRATCH/SLOT.CSV")" = application/x-vexa-nodes ] || fail "VEXA0001.CSV is $(type_of "$SCRATCH/SLOT.CSV")"
  [ "$(type_of "$SCRATCH/table.csv")" = text/csv ] || fail "a plain table is $(type_of "$SCRATCH/table.csv")"
fi
for c in vexa vexa-import; do
  bash -n "$ROOT/share/bash-completion/completions/$c" || fail "completion for $c does not parse"
done
# The completion at work, as bash-completion loads it: options from each
# program's own --help, values, and files.
if [ -f /usr/share/bash-completion/bash_completion ]; then
  mkdir -p "$SCRATCH/complete/sub"
  touch "$SCRATCH/complete/a.csv" "$SCRATCH/complete/b.png"
  completions=$(cd "$SCRATCH/complete" && PATH="$ROOT/bin:$PATH" bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    words() {
      COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
      COMPREPLY=()
      _vexa "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
      echo "$* => ${COMPREPLY[*]}"
    }
    words vexa --scr; words vexa-import --dec; words vexa --size ""; words vexa ""
  ' - "$ROOT/share/bash-completion/completions/vexa")
  [ "$completions" = "vexa --scr => --screenshot
vexa-import --dec => --decimal-comma
vexa --size  => 640x480 1280x720 1920x1080
vexa  => a.csv sub" ] || fail "completion: $completions"
fi
for page in vexa vexa-import; do
  text=$(MANWIDTH=80 man -l "$ROOT/share/man/man1/$page.1.gz" 2>"$SCRATCH/man.txt" | col -b) \
    || { cat "$SCRATCH/man.txt"; fail "man -l $page"; }
  [ ! -s "$SCRATCH/man.txt" ] || { cat "$SCRATCH/man.txt"; fail "man -l $page warned"; }
  grep -q -- '--help' <<<"$text" && grep -q "$version" <<<"$text" && grep -q 'SEE ALSO' <<<"$text" \
    || fail "the man page of $page lacks its options, version or SEE ALSO"
done
pass "vexa.desktop valid, icons, file type, completion and man pages in order"

# ---- the installed programs, from an empty folder
HOMEDIR=$SCRATCH/home
EMPTY=$SCRATCH/empty
mkdir -p "$HOMEDIR/.config" "$HOMEDIR/Pictures" "$EMPTY"
printf 'XDG_PICTURES_DIR="$HOME/Pictures"\n' >"$HOMEDIR/.config/user-dirs.dirs"
export HOME=$HOMEDIR XDG_CONFIG_HOME=$HOMEDIR/.config
unset XDG_DATA_DIRS XDG_PICTURES_DIR XDG_VIDEOS_DIR
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}
cd "$EMPTY"
[ "$("$ROOT/bin/vexa" --version)" = "vexa $version" ] || fail "vexa --version: $("$ROOT/bin/vexa" --version)"
[ "$("$ROOT/bin/vexa-import" --version)" = "vexa-import $version" ] || fail "vexa-import --version"

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp >"$SCRATCH/xvfb.txt" 2>&1 &
XVFB_PID=$!
display=""
read -r -t 20 display <&"$fd" || true
exec {fd}<&-
[ -n "$display" ] || { cat "$SCRATCH/xvfb.txt"; fail "Xvfb did not start"; }
export DISPLAY=":$display"

status=0
"$ROOT/bin/vexa" --screenshot "$SCRATCH/batch.png" --size 320x240 --frames 2 --play \
  "$ROOT/share/vexa/demo.csv" >"$SCRATCH/batch.txt" 2>&1 </dev/null || status=$?
console=$(tr -d '\000' <"$SCRATCH/batch.txt")
[ "$status" = 0 ] || { tail -n 30 <<<"$console"; fail "the installed batch run exited $status"; }
[ -s "$SCRATCH/batch.png" ] || fail "the installed batch run saved no picture"
grep -q '^Loaded textureID: 1$' <<<"$console" && grep -q '^Done Loading Textures$' <<<"$console" \
  || { grep -i textur <<<"$console"; fail "the installed program found no textures"; }
# The channel file's lines name it without its folder; its content shows it was read.
grep -q '^Channel File Content:$' <<<"$console" && ! grep -q '^err 8686' <<<"$console" \
  || { grep -A3 '^Open File: ZOD' <<<"$console"; fail "the channel file was not read from share/vexa"; }
pass "the installed program, from an empty folder: textures and channel file found, picture saved, exit 0"

# F12 in a window: the picture goes to the desktop's picture folder, and the
# console names it there; slot 1 loads from share/vexa.
"$ROOT/bin/vexa" >"$SCRATCH/window.txt" 2>&1 </dev/null &
VEXA_PID=$!
for _ in $(seq 300); do
  grep -q '^System Ready' "$SCRATCH/window.txt" 2>/dev/null && break
  kill -0 "$VEXA_PID" 2>/dev/null || fail "the installed program ended: $(tail -n 20 "$SCRATCH/window.txt")"
  sleep 0.1
done
timeout 20 xdotool search --sync --onlyvisible --name '^Vexa$' >/dev/null || fail "no window"
xdotool mousemove 512 384
sleep 0.5
xdotool key F12
xdotool key 1
saved=""
for _ in $(seq 200); do
  saved=$(tr -d '\000' <"$SCRATCH/window.txt" | sed -n 's/^Picture saved: \(.*\) ([0-9]*x[0-9]*)$/\1/p' | head -n 1)
  [ -n "$saved" ] && grep -q "^Open File: $ROOT/share/vexa/VEXA0001.CSV$" <(tr -d '\000' <"$SCRATCH/window.txt") && break
  sleep 0.1
done
case $saved in
  "$HOMEDIR/Pictures/Vexa/vexa-"*.png) ;;
  *) tr -d '\000' <"$SCRATCH/window.txt" | tail -n 20; fail "F12 saved \"$saved\", not into Pictures/Vexa" ;;
esac
[ -s "$saved" ] || fail "no picture at $saved"
grep -q "^Open File: $ROOT/share/vexa/VEXA0001.CSV$" <(tr -d '\000' <"$SCRATCH/window.txt") \
  || fail "slot 1 was not loaded from share/vexa"
ls "$EMPTY"/*.png >/dev/null 2>&1 && fail "a picture was left in the working directory"
pass "F12 saves into Pictures/Vexa ($saved); slot 1 comes from share/vexa"
kill "$VEXA_PID"
wait "$VEXA_PID" 2>/dev/null || true
VEXA_PID=""
