#pragma once
// The frame's time step: the time since the previous frame, capped so that a long pause (a
// dragged window, a breakpoint) advances the World by at most a tenth of a second.
#include <algorithm>
#include <chrono>

namespace app {

inline constexpr double kMaxFrameStep = 0.1;

inline double frame_step(std::chrono::steady_clock::time_point previous, std::chrono::steady_clock::time_point now) {
    return std::min(std::chrono::duration<double>(now - previous).count(), kMaxFrameStep);
}

}  // namespace app
