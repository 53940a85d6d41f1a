#!/usr/bin/env bash
# Runs a command under a private Xvfb display with Mesa's software Vulkan driver and
# SDL's dummy audio, so window and GPU tests pass on a machine with no screen or sound card.
# Xvfb picks a free display number itself (-displayfd): many of these start at once under
# `ctest -j`, and choosing a number first and starting the server after races between them.
set -euo pipefail
export VK_DRIVER_FILES=${VK_DRIVER_FILES:-/usr/share/vulkan/icd.d/lvp_icd.x86_64.json}
export SDL_VIDEO_DRIVER=${SDL_VIDEO_DRIVER:-x11}
export SDL_AUDIO_DRIVER=${SDL_AUDIO_DRIVER:-dummy}
# Without the driver's shader cache on disk: its writer thread runs at the lowest priority, and
# a process ends only once every thread has, so on a busy machine an app killed or ended by a
# signal took seconds to go, which is the driver's and not what a test measures. Starting
# costs the same without it.
export MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true}

work=$(mktemp -d)
xvfb=
stop_xvfb() {
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap stop_xvfb EXIT
trap 'exit 143' TERM INT

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
if ! read -r number <"$work/display" || [ -z "$number" ]; then
  echo "with-xvfb: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=:$number
"$@"
