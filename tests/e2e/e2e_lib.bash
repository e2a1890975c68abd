# SPDX-License-Identifier: MIT
# Shared helpers of the whole-program tests (sourced, not a test itself).
#
# Each test gets a virtual X server of its own (Xvfb picks a free display and
# tells us which), a scratch copy of the program folder as its working
# directory (so the program folder and the working directory are the same, as
# when the program is run from its own folder), and the console in a file.
#
#   e2e_begin BIN_DIR        server + scratch folder; cd there
#   e2e_start [ARGS...]      start ./vexa ARGS, wait for "System Ready", hide
#                            the on-screen layer (unless E2E_LAYER is set)
#   e2e_mark                 remember the console position
#   e2e_expect REGEX [SECS]  wait for a line matching REGEX after the mark
#   e2e_key KEY...           press keys (xdotool names) in the window
#   e2e_shot FILE            screenshot of the whole screen
#   e2e_settle FILE          screenshot once the picture stops changing
#   e2e_count_pixels FILE COND   pixels whose r, g, b (0..255) meet an awk COND
#   e2e_col FILE ROW NAME    a value of a node file by row (2 = first node) and column name
#   e2e_head_start PORT      a head tracker sending the pose of e2e_head_pose at 50 Hz
#   e2e_head_pose X Y Z YAW PITCH ROLL | pause    what it sends (cm, degrees), or nothing
#   e2e_pass MESSAGE / e2e_fail MESSAGE
set -euo pipefail

E2E_WORK=""
E2E_XVFB_PID=""
E2E_VEXA_PID=""
E2E_HEAD_PID=""
E2E_MARK=0
E2E_W=1024
E2E_H=768
# Software GL in many tests side by side: a few threads each is plenty.
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}

e2e_cleanup() {
  if [ -n "$E2E_HEAD_PID" ]; then
    kill "$E2E_HEAD_PID" 2>/dev/null || true
    wait "$E2E_HEAD_PID" 2>/dev/null || true
  fi
  if [ -n "$E2E_VEXA_PID" ] && kill -0 "$E2E_VEXA_PID" 2>/dev/null; then
    kill "$E2E_VEXA_PID" 2>/dev/null || true
    wait "$E2E_VEXA_PID" 2>/dev/null || true
  fi
  if [ -n "$E2E_XVFB_PID" ]; then
    kill "$E2E_XVFB_PID" 2>/dev/null || true
    wait "$E2E_XVFB_PID" 2>/dev/null || true
  fi
  if [ -n "$E2E_WORK" ]; then
    if [ -n "${E2E_KEEP:-}" ]; then echo "kept $E2E_WORK"; else rm -rf "$E2E_WORK"; fi
  fi
}

e2e_fail() {
  echo "FAIL: $*"
  if [ -n "$E2E_WORK" ] && [ -f "$E2E_WORK/console.txt" ]; then
    echo "---- console (last 60 lines)"
    tr -d '\000' <"$E2E_WORK/console.txt" | tail -n 60
  fi
  exit 1
}

e2e_pass() { echo "PASS: $*"; }

e2e_begin() {
  local bin=${1:?usage: test.sh BIN_DIR}
  [ -x "$bin/vexa" ] || { echo "FAIL: no vexa in $bin"; exit 1; }
  E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/vexa-e2e.XXXXXX")
  trap e2e_cleanup EXIT
  # A copy, not links: the program reads its own folder from its real path.
  cp -r "$bin"/. "$E2E_WORK"/
  rm -f "$E2E_WORK"/*.log "$E2E_WORK"/console.txt
  cd "$E2E_WORK"
  # The user's own settings file must not change what the tests see, nor their
  # desktop's picture folders where pictures and movies go.
  export XDG_CONFIG_HOME="$E2E_WORK/config"
  unset XDG_PICTURES_DIR XDG_VIDEOS_DIR

  # Xvfb chooses a free display itself and writes its number to the pipe, so
  # tests running side by side never race for one.
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 "${E2E_W}x${E2E_H}x24" -nolisten tcp \
    >"$E2E_WORK/xvfb.txt" 2>&1 &
  E2E_XVFB_PID=$!
  local display=""
  read -r -t 20 display <&"$fd" || true
  exec {fd}<&-
  [ -n "$display" ] || { cat "$E2E_WORK/xvfb.txt"; e2e_fail "Xvfb did not start"; }
  export DISPLAY=":$display"
}

e2e_lines() { tr -d '\000' <"$E2E_WORK/console.txt" 2>/dev/null | wc -l; }

e2e_mark() { E2E_MARK=$(e2e_lines); }

# The console after the mark, NUL characters dropped (the program-folder line
# prints the cleared tail of its buffer).
e2e_since_mark() { tr -d '\000' <"$E2E_WORK/console.txt" | tail -n +"$((E2E_MARK + 1))"; }

e2e_expect() {
  local pattern=$1 limit=${2:-10} i
  for ((i = 0; i < limit * 10; i++)); do
    if e2e_since_mark | grep -Eq -- "$pattern"; then return 0; fi
    kill -0 "$E2E_VEXA_PID" 2>/dev/null || e2e_fail "vexa ended while waiting for /$pattern/"
    sleep 0.1
  done
  e2e_fail "no console line /$pattern/ within ${limit}s"
}

# Fails when a line matching REGEX appeared after the mark.
e2e_expect_none() {
  if e2e_since_mark | grep -Eq -- "$1"; then e2e_fail "unexpected console line /$1/"; fi
}

e2e_start() {
  ./vexa "$@" >"$E2E_WORK/console.txt" 2>&1 &
  E2E_VEXA_PID=$!
  E2E_MARK=0
  e2e_expect '^System Ready\.\.\.' 30
  timeout 20 xdotool search --sync --onlyvisible --name '^Vexa$' >/dev/null \
    || e2e_fail "the window did not appear"
  # Keys go to the window under the pointer; the window fills the screen.
  xdotool mousemove $((E2E_W / 2)) $((E2E_H / 2))
  sleep 0.5
  # The on-screen layer changes by itself (frame rate, fading messages) and
  # covers parts of the scene; tests look at the bare scene, so it is hidden
  # first (F2). E2E_LAYER=1 keeps it.
  if [ -z "${E2E_LAYER:-}" ]; then
    xdotool key F2
    e2e_expect '^On-screen layer off$' 10
  fi
}

e2e_key() {
  local k
  for k in "$@"; do xdotool key --delay 60 "$k"; done
}

e2e_shot() { import -window root "$1"; }

# Waits until two screenshots half a second apart are equal (the camera has
# stopped gliding), at most about 40 s on a slow machine, and keeps the last
# one. Only for scenes that come to rest.
e2e_settle() {
  local out=$1 i a="$E2E_WORK/settle-a.png" b="$E2E_WORK/settle-b.png"
  e2e_shot "$a"
  for ((i = 0; i < 80; i++)); do
    sleep 0.5
    e2e_shot "$b"
    if [ "$(compare -metric AE "$a" "$b" null: 2>&1 || true)" = "0" ]; then break; fi
    mv "$b" "$a"
  done
  if [ -f "$b" ]; then mv "$b" "$out"; else mv "$a" "$out"; fi
}

# Number of differing pixels of two screenshots.
e2e_diff() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

e2e_count_pixels() {
  local file=$1 cond=$2
  convert "$file" -depth 8 txt:- | awk -v FS='[(),]+' '
    /^#/ { next }
    { r = $3 + 0; g = $4 + 0; b = $5 + 0; if ('"$cond"') n++ }
    END { print n + 0 }'
}

# Column NAME of row ROW (1 = header, 2 = first node) of a node file.
e2e_col() {
  awk -F, -v row="$2" -v name="$3" '
    NR == 1 { for (i = 1; i <= NF; i++) if ($i == name) c = i; if (!c) exit 2; next }
    NR == row { print $c; exit }' "$1"
}

# Rows (node lines) of a node file whose columns NAME=VALUE all hold, e.g.
# e2e_rows FILE type=5 branch_level=0
e2e_rows() {
  local file=$1; shift
  awk -F, -v conds="$*" '
    NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; n = split(conds, cs, " "); next }
    { ok = 1
      for (k = 1; k <= n; k++) { split(cs[k], kv, "="); if ($(col[kv[1]]) != kv[2]) ok = 0 }
      if (ok) print NR }' "$file"
}

# Presses KEY and waits for a console line matching REGEX.
e2e_step() {
  local key=$1 pattern=$2 limit=${3:-10}
  e2e_mark
  e2e_key "$key"
  e2e_expect "$pattern" "$limit"
}

# Fails unless the number N meets the awk condition COND on n (e.g. 'n > 500').
e2e_check() {
  local what=$1 n=$2 cond=$3
  awk -v n="$n" 'BEGIN { exit !('"$cond"') }' || e2e_fail "$what: $n, expected $cond"
  echo "ok: $what: $n ($cond)"
}

# A head tracker on loopback: one perl process sending the six values in
# $E2E_WORK/head.pose every 20 ms ("pause" sends nothing), for at most 90 s.
e2e_head_pose() { echo "$*" >"$E2E_WORK/head.pose.new"; mv "$E2E_WORK/head.pose.new" "$E2E_WORK/head.pose"; }
e2e_head_start() {
  local port=$1
  [ -f "$E2E_WORK/head.pose" ] || e2e_head_pose pause
  perl -MIO::Socket::INET -e '
    my ($port, $file) = @ARGV;
    my $s = IO::Socket::INET->new(PeerAddr => "127.0.0.1", PeerPort => $port, Proto => "udp")
      or die "udp: $!";
    for (1 .. 4500) {
      if (open(my $f, "<", $file)) {
        my @v = split(" ", scalar(<$f>) // "");
        close $f;
        $s->send(pack("d<6", @v)) if @v == 6;
      }
      select(undef, undef, undef, 0.02);
    }' "$port" "$E2E_WORK/head.pose" &
  E2E_HEAD_PID=$!
}
