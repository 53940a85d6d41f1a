#!/usr/bin/env bash
# Runs a command under a private Xvfb display with Mesa's software Vulkan driver and
# SDL's dummy audio, so window and GPU tests pass on a machine with no screen or sound card.
set -euo pipefail
export VK_DRIVER_FILES=${VK_DRIVER_FILES:-/usr/share/vulkan/icd.d/lvp_icd.x86_64.json}
export SDL_VIDEO_DRIVER=${SDL_VIDEO_DRIVER:-x11}
export SDL_AUDIO_DRIVER=${SDL_AUDIO_DRIVER:-dummy}
exec xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" "$@"
