#pragma once
// Driving the app from environment variables: the window size, key presses and taps at fixed
// frames, and the frame of the unattended screenshot. Pure functions of the text and the frame
// number, so every schedule can be checked without a window.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app {

struct WindowSize {
    uint32_t width = 1280;
    uint32_t height = 720;
    bool operator==(const WindowSize&) const = default;
};

// "width x height" with a lower-case x, each an unsigned 32-bit number with an optional "+";
// anything else is nothing (the caller opens the default size).
std::optional<WindowSize> parse_window_size(std::string_view text);

inline constexpr uint64_t kDefaultScreenshotFrame = 120;
// The first frame that photographs the window; 120 when missing or not a number.
uint64_t parse_screenshot_frame(const std::optional<std::string>& text);

inline constexpr uint64_t kKeysFirstFrame = 30;
inline constexpr uint64_t kKeysEvery = 20;
inline constexpr uint64_t kTapsFirstFrame = 60;
inline constexpr uint64_t kTapsEvery = 60;

struct KeyStep {
    std::string input;  // one character of the script
    bool pressed = false;
    bool operator==(const KeyStep&) const = default;
};

// What the key script does in `frame`: one character every 20 frames from frame 30, pressed
// then released two frames later. `keys` is valid UTF-8.
std::optional<KeyStep> key_script_step(std::string_view keys, uint64_t frame);

struct TapStep {
    enum class Kind { Down, Motion, Up };
    Kind kind = Kind::Down;
    float x = 0, y = 0;  // window coordinates
    bool operator==(const TapStep&) const = default;
};

// What the tap script does in `frame`: entry i of "x,y;x,y;..." is a press, a motion and a
// release in frames 60 + 60 i, +1 and +2.
std::optional<TapStep> tap_script_step(std::string_view taps, uint64_t frame);

// "screenshot-{seconds since 1970}.png", 0 for a clock before that.
std::string screenshot_file_name(std::chrono::system_clock::time_point now);

}  // namespace app
