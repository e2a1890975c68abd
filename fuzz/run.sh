#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer,
# libFuzzer) and runs each one for SECONDS (default 60), all at once, each on its
# growing corpus (build-fuzz/corpus/<target>, seeded from fuzz/corpus/<target>).
# Crash inputs are written to build-fuzz/artifacts/. Exits non-zero when any
# target finds a crash, a leak, a hang or a broken store rule.
#   fuzz/run.sh [SECONDS] [TARGET...]
# Environment: VEXA_FUZZ_BUILD (build folder, default build-fuzz),
#              VEXA_FUZZ_WORK (growing corpora, default <build>/corpus),
#              VEXA_FUZZ_WORKERS (processes per target, default 1).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
SECONDS_EACH=${1:-60}
shift || true
BUILD=${VEXA_FUZZ_BUILD:-$ROOT/build-fuzz}
WORK=${VEXA_FUZZ_WORK:-$BUILD/corpus}
WORKERS=${VEXA_FUZZ_WORKERS:-1}
ALL=(fuzz_node_line fuzz_node_text fuzz_channel_text fuzz_logo_bmp fuzz_key_events fuzz_commands
  fuzz_settings_text fuzz_undo fuzz_batch_options fuzz_texture_decode fuzz_import_table
  fuzz_import_json fuzz_record_file)
TARGETS=("$@")
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=("${ALL[@]}")

# The longest input each target is given.
max_len() {
  case "$1" in
    fuzz_node_line) echo 2048 ;;
    fuzz_node_text) echo 20000 ;;
    fuzz_channel_text) echo 8192 ;;
    fuzz_logo_bmp) echo 4096 ;;
    fuzz_key_events) echo 600 ;;
    fuzz_commands) echo 160 ;;
    fuzz_settings_text) echo 4096 ;;
    fuzz_undo) echo 200 ;;
    fuzz_batch_options) echo 256 ;;
    fuzz_texture_decode) echo 20000 ;;
    fuzz_import_table) echo 4096 ;;
    fuzz_import_json) echo 4096 ;;
    fuzz_record_file) echo 4096 ;;
  esac
}

# The dictionary of boundary values, for the targets that read numbers as text.
dict_for() {
  case "$1" in
    fuzz_node_line|fuzz_node_text|fuzz_channel_text|fuzz_key_events|fuzz_commands)
      echo "-dict=$ROOT/fuzz/node.dict" ;;
  esac
}

mkdir -p "$BUILD"
if ! { CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -DVEXA_FUZZ=ON -DVEXA_TESTS=OFF \
         -DVEXA_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build "$BUILD" -j "$(nproc 2>/dev/null || echo 2)" --target vexa_fuzz; } \
     >"$BUILD/build.log" 2>&1; then
  tail -40 "$BUILD/build.log"
  echo "fuzz: the build failed (log: $BUILD/build.log)"
  exit 1
fi

mkdir -p "$BUILD/artifacts" "$BUILD/logs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
pids=()
names=()
for t in "${TARGETS[@]}"; do
  mkdir -p "$WORK/$t"
  for w in $(seq 1 "$WORKERS"); do
    log="$BUILD/logs/$t.$w.log"
    "$BUILD/fuzz/$t" -max_total_time="$SECONDS_EACH" -max_len="$(max_len "$t")" -timeout=60 $(dict_for "$t") \
      -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$t-" \
      "$WORK/$t" "$ROOT/fuzz/corpus/$t" >"$log" 2>&1 &
    pids+=($!)
    names+=("$t.$w")
  done
done

failed=0
for i in "${!pids[@]}"; do
  log="$BUILD/logs/${names[$i]}.log"
  if wait "${pids[$i]}"; then status=ok; else status=FAILED; failed=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: //p' "$log" | tail -1)
  printf '%-24s %-7s %s inputs in %s s\n' "${names[$i]}" "$status" "${runs:-?}" "$SECONDS_EACH"
  if [ "$status" = FAILED ]; then
    grep -E '==vexa fuzz==|ERROR: |SUMMARY: |runtime error|Test unit written' "$log" | head -20 || true
    echo "  (full log: $log)"
  fi
done
exit $failed
