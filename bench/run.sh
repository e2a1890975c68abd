#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every benchmark of the build in <build dir> and prints the figures, the
# ratios against their yardsticks and a closing table (the one in the README).
#   bench/run.sh <build dir>        (./dev bench builds, and starts Xvfb if needed)
# VEXA_BENCH_ROUNDS sets the rounds per figure (5); each figure is a median.
# VEXA_BENCH_MEMORY_SECONDS sets the long run of drawing whose memory is watched
# (60 s for each of its two scenes; 20 at least, as it settles over 16 s).
# Generated inputs live in a temporary folder that is removed at the end.
# The swap intervals need the shared swap logger, compiled here from
# ../shared/tools/swaplog.c beside the repository (VEXA_SWAPLOG_SRC names another).
set -euo pipefail
BUILD=$(cd "${1:?usage: bench/run.sh <build dir>}" && pwd)
ROOT=$(cd "$(dirname "$0")/.." && pwd)
ROUNDS=${VEXA_BENCH_ROUNDS:-5}
MEMORY_SECONDS=${VEXA_BENCH_MEMORY_SECONDS:-60}
TMP=$(mktemp -d "${TMPDIR:-/tmp}/vexa-bench.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
LOG="$TMP/figures.log"

# Shows a benchmark's output and keeps its summary rows for the table.
run() { "$@" | tee -a "$LOG" | { grep -v '^SUMMARY|' || true; }; }

echo "Vexa benchmarks: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)," \
     "$ROUNDS rounds per figure (medians)"
run "$BUILD/bench/vexa_bench_data" --rounds "$ROUNDS" --dir "$TMP" data
run "$BUILD/bench/vexa_bench_data" --dir "$TMP" memory
run "$BUILD/bench/vexa_bench_import" --rounds "$(( ROUNDS < 3 ? ROUNDS : 3 ))" --dir "$TMP"
run "$BUILD/bench/vexa_bench_find" --rounds "$ROUNDS"
if [ -n "${DISPLAY:-}" ]; then
  run "$BUILD/bench/vexa_bench_frame" --rounds "$ROUNDS"
  # Resident memory over a long run of drawing, each of two scenes this long.
  run "$BUILD/bench/vexa_bench_frame" --memory "$MEMORY_SECONDS"
  # What our threads use at rest: the empty scene at the program's pace.
  run "$BUILD/bench/vexa_bench_frame" --rest 10
  run "$BUILD/bench/vexa_bench_hud" --rounds "$ROUNDS"
  run "$BUILD/bench/vexa_bench_panels" --rounds "$ROUNDS"
  run "$BUILD/bench/vexa_bench_capture" --rounds "$ROUNDS"
  run "$BUILD/bench/vexa_bench_data" --rounds "$ROUNDS" startup "$BUILD/bin/vexa"
  # The program itself on a screen of its own, timed between its buffer swaps.
  SWAPLOG_SRC=${VEXA_SWAPLOG_SRC:-$ROOT/../shared/tools/swaplog.c}
  if [ ! -f "$SWAPLOG_SRC" ]; then
    echo
    echo "No swap logger at $SWAPLOG_SRC: the swap intervals were skipped (VEXA_SWAPLOG_SRC names it)."
  elif ! gcc -shared -fPIC -O2 -o "$TMP/swaplog.so" "$SWAPLOG_SRC" -ldl -lGL; then
    echo
    echo "The swap logger did not compile: the swap intervals were skipped."
  else
    run "$BUILD/bench/vexa_bench_swap" --vexa "$BUILD/bin/vexa" --shim "$TMP/swaplog.so" \
      --dir "$TMP" --presses "$ROUNDS"
  fi
else
  echo
  echo "No display: the frame, recording, start-up and swap-interval benchmarks were skipped" \
       "(./dev bench starts Xvfb)."
fi

echo
echo "| benchmark | ours | yardstick | ours/yardstick | target | verdict |"
echo "|---|---|---|---|---|---|"
grep '^SUMMARY|' "$LOG" | sed 's/^SUMMARY//; s/$/|/'
grep -q '|MISSED$' "$LOG" && echo "Some targets were missed (see above)." || true
