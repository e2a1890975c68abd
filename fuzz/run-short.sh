#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CI: builds the fuzz targets and runs each for a short, bounded time (30 s by
# default, all of them at once) on its seed corpus. Exits non-zero when a target
# finds a crash. New inputs go to a scratch corpus in the build folder, so the
# checkout stays as it was.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${VEXA_FUZZ_BUILD:-$(pwd)/build-fuzz}
export VEXA_FUZZ_BUILD=$BUILD VEXA_FUZZ_WORK=$BUILD/corpus-short VEXA_FUZZ_WORKERS=1
rm -rf "$VEXA_FUZZ_WORK"
exec fuzz/run.sh "${VEXA_FUZZ_SHORT_SECONDS:-30}"
