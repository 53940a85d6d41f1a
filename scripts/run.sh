#!/usr/bin/env bash
# Set up, build what the app needs to start (the executable and the built-in mods beside it),
# and start Morvic (under a private Xvfb display when there is no screen).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh morvic
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec tests/with-xvfb.sh build/morvic "$@"
fi
exec build/morvic "$@"
