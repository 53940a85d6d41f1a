#!/usr/bin/env bash
# Set up, build and start Morvic (under a private Xvfb display when there is no screen).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec tests/with-xvfb.sh build/morvic "$@"
fi
exec build/morvic "$@"
