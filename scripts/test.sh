#!/usr/bin/env bash
# Builds everything and runs the whole test suite; window and GPU tests start their own Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
