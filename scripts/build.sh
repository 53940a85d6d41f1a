#!/usr/bin/env bash
# Installs what is missing (fast when everything is there), then configures and builds into
# build/: the targets named (`bash scripts/build.sh morvic`), or everything.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build build "${targets[@]}"
