#!/usr/bin/env bash
# Builds everything and runs the whole test suite; window and GPU tests start their own Xvfb.
# Then runs every benchmark once for a few iterations (label `bench`), so none can rot: a smoke
# run checks results, never timings, so they run side by side as the tests do.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
ctest --test-dir build --output-on-failure -C bench -L bench -j "$(nproc)"
