#pragma once
// The window reopens where the user left it: position, size, maximized and full screen are
// kept in saves/window.txt, written at most every half second while they change.
#include <SDL3/SDL_video.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace sys {

struct WindowRect {
    int32_t x = 0, y = 0;
    uint32_t width = 0, height = 0;
    bool operator==(const WindowRect&) const = default;
};

struct SavedPlacement {
    WindowRect place;
    bool maximized = false;
    bool fullscreen = false;
    bool operator==(const SavedPlacement&) const = default;
};

struct DisplayBounds {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// What one frame sees of the window.
struct WindowObservation {
    WindowRect rect;
    bool maximized = false;
    bool fullscreen = false;
};

class WindowPlacement {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr const char* kFileName = "window.txt";

    static std::optional<SavedPlacement> parse(std::string_view text);
    static std::optional<SavedPlacement> load(const std::filesystem::path& saves);
    static std::vector<DisplayBounds> usable_display_bounds();
    static std::optional<SavedPlacement> fit_to_displays(const SavedPlacement& saved,
                                                         const std::vector<DisplayBounds>& displays);

    // A tracker that starts from the placement applied to the new window, if any.
    WindowPlacement(std::optional<SavedPlacement> applied, Clock::time_point now);

    // Once per frame.
    void track(SDL_Window* window, const std::filesystem::path& saves);
    // Once when the run loop ends: the last state is written whatever the time.
    void finish(SDL_Window* window, const std::filesystem::path& saves);

    // The parts of track and finish that don't need a window.
    void observe(const WindowObservation& seen, const std::filesystem::path& saves, Clock::time_point now);
    void save(const std::filesystem::path& saves, bool fullscreen, bool maximized, Clock::time_point now);

private:
    static WindowObservation observe_window(SDL_Window* window);

    Clock::time_point last_check_;
    std::optional<WindowRect> place_;
    WindowRect saved_place_;
    bool saved_maximized_ = false;
    std::optional<bool> saved_fullscreen_;  // empty until something was written
};

}  // namespace sys
