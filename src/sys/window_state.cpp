/*
 * Carries a window's place and its maximized and fullscreen flags from one run to the next in a
 * small settings file. Text from the file is parsed and checked, and fit_to_displays moves the
 * result onto a present display or gives it up. A WindowPlacement starts from the placement
 * applied; track then feeds it the window's state, which it compares with what it last saved and
 * writes at intervals when different. finish makes the last save, so it needs the window still
 * open.
 */
#include "sys/window_state.h"

#include <SDL3/SDL_rect.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "base/settings_text.h"
#include "base/text.h"
#include "sys/data_files.h"

namespace sys {
namespace {

// Accepts a whole number only: "+12" gives 12, since from_chars itself takes no plus sign, while
// "12px" and values beyond 64 bits give nothing.
std::optional<int64_t> parse_int64(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Words that are not numbers are dropped rather than failing the line, so "10 20 wide 800 600"
// still yields four numbers.
std::vector<int64_t> numbers_in(std::string_view value) {
    std::vector<int64_t> numbers;
    size_t pos = 0;
    while (pos < value.size()) {
        while (pos < value.size() && base::is_unicode_space(static_cast<unsigned char>(value[pos]))) ++pos;
        const size_t start = pos;
        while (pos < value.size() && !base::is_unicode_space(static_cast<unsigned char>(value[pos]))) ++pos;
        if (pos > start)
            if (auto n = parse_int64(value.substr(start, pos - start))) numbers.push_back(*n);
    }
    return numbers;
}

}  // namespace

std::optional<SavedPlacement> WindowPlacement::parse(std::string_view text) {
    if (!base::is_valid_utf8(text)) return std::nullopt;
    std::optional<std::vector<int64_t>> place;
    SavedPlacement saved;
    for (auto [key, value] : base::parse_settings(text)) {
        if (key == "place") place = numbers_in(value);
        else if (key == "maximized") saved.maximized = base::settings_flag(value);
        else if (key == "fullscreen") saved.fullscreen = base::settings_flag(value);
    }
    if (!place || place->size() != 4) return std::nullopt;
    const auto& n = *place;
    saved.place.x = static_cast<int32_t>(n[0]);
    saved.place.y = static_cast<int32_t>(n[1]);
    // Negative sizes become 0 here and are refused below; cast directly, -1 would turn into a
    // width of 4294967295.
    saved.place.width = static_cast<uint32_t>(std::max<int64_t>(n[2], 0));
    saved.place.height = static_cast<uint32_t>(std::max<int64_t>(n[3], 0));
    if (saved.place.width == 0 || saved.place.height == 0) return std::nullopt;
    return saved;
}

std::optional<SavedPlacement> WindowPlacement::load(const std::filesystem::path& saves) {
    // Three short lines, with room to spare.
    constexpr std::size_t kPlacementFileBytes = 1024;
    const std::optional<std::string> text = read_data_file(saves.parent_path(), saves / kFileName, kPlacementFileBytes);
    if (!text) return std::nullopt;
    return parse(*text);
}

std::vector<DisplayBounds> WindowPlacement::usable_display_bounds() {
    std::vector<DisplayBounds> bounds;
    int count = 0;
    SDL_DisplayID* displays = SDL_GetDisplays(&count);
    if (!displays) return bounds;
    for (int i = 0; i < count; ++i) {
        SDL_Rect r;
        // A display whose bounds can't be read is left out, and the others still count.
        if (SDL_GetDisplayUsableBounds(displays[i], &r)) bounds.push_back({r.x, r.y, r.w, r.h});
    }
    // SDL hands over the list of ids, so it must be freed here.
    SDL_free(displays);
    return bounds;
}

// Picks the first display, in list order, that shows enough of a strip along the window's top
// edge, then shrinks and shifts the window to lie wholly inside it. Nothing comes back when no
// display qualifies, for example after the monitor it was on is gone.
std::optional<SavedPlacement> WindowPlacement::fit_to_displays(const SavedPlacement& saved,
                                                               const std::vector<DisplayBounds>& displays) {
    constexpr int64_t kLow = -1073741824, kHigh = 1073741823;
    // The strip runs from 32 above the saved top to 16 below it and is at most 320 wide. The
    // clamps, and the subtraction in 64 bits, keep extreme saved coordinates from overflowing int.
    const SDL_Rect probe{static_cast<int>(std::clamp<int64_t>(saved.place.x, kLow, kHigh)),
                         static_cast<int>(std::clamp<int64_t>(int64_t(saved.place.y) - 32, kLow, kHigh)),
                         static_cast<int>(std::clamp<int64_t>(saved.place.width, 1, 320)), 48};
    for (const DisplayBounds& d : displays) {
        const SDL_Rect display{d.x, d.y, d.width, d.height};
        SDL_Rect overlap;
        // On a display spanning 0 to 1920, a window saved at x 1850 with width 800 shows only 70
        // of its strip, under the 100 needed, so that display is passed over.
        if (!SDL_GetRectIntersection(&display, &probe, &overlap) || overlap.w < 100 || overlap.h < 24) continue;
        // A display smaller than the minimum window gets the display's own size.
        const int64_t width = std::min<int64_t>(std::max<int64_t>(saved.place.width, 320), d.width);
        const int64_t height = std::min<int64_t>(std::max<int64_t>(saved.place.height, 200), d.height);
        // The width is at most the display's by now, so both edges can fit: on a display from 0 to
        // 1920, x 1700 with width 800 moves to 1120, and an x left of the display moves to its
        // left edge.
        const int64_t x = std::max<int64_t>(std::min<int64_t>(saved.place.x, int64_t(d.x) + d.width - width), d.x);
        const int64_t y = std::max<int64_t>(std::min<int64_t>(saved.place.y, int64_t(d.y) + d.height - height), d.y);
        // Copied whole so that the maximized and fullscreen flags survive the new rectangle.
        SavedPlacement fitted = saved;
        fitted.place = {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<uint32_t>(width),
                        static_cast<uint32_t>(height)};
        return fitted;
    }
    return std::nullopt;
}

// The applied placement counts as already saved, so an unchanged window causes no write. It also
// seeds place_, which gives a window that starts maximized a normal rectangle to keep.
WindowPlacement::WindowPlacement(std::optional<SavedPlacement> applied, Clock::time_point now) : last_check_(now) {
    if (!applied) return;
    place_ = applied->place;
    saved_place_ = applied->place;
    saved_maximized_ = applied->maximized;
    saved_fullscreen_ = applied->fullscreen;
}

WindowObservation WindowPlacement::observe_window(SDL_Window* window) {
    WindowObservation seen;
    const SDL_WindowFlags flags = SDL_GetWindowFlags(window);
    seen.fullscreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
    seen.maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    seen.rect = {x, y, static_cast<uint32_t>(std::max(w, 0)), static_cast<uint32_t>(std::max(h, 0))};
    return seen;
}

void WindowPlacement::observe(const WindowObservation& seen, const std::filesystem::path& saves, Clock::time_point now) {
    // A maximized or fullscreen window's rectangle is not taken, so the file keeps the size the
    // window had before and can return to.
    if (!seen.fullscreen && !seen.maximized) place_ = seen.rect;
    // The rectangle is noted on every call but saved at most twice a second, so dragging the
    // window doesn't write the file at each step.
    if (now - last_check_ >= std::chrono::milliseconds(500)) save(saves, seen.fullscreen, seen.maximized, now);
}

void WindowPlacement::track(SDL_Window* window, const std::filesystem::path& saves) {
    observe(observe_window(window), saves, Clock::now());
}

void WindowPlacement::finish(SDL_Window* window, const std::filesystem::path& saves) {
    const WindowObservation seen = observe_window(window);
    const auto now = Clock::now();
    observe(seen, saves, now);
    // observe skips its save when the last check was under 500 ms ago, so this one catches the
    // final change. If observe has just saved, this finds nothing different and returns.
    save(saves, seen.fullscreen, seen.maximized, now);
}

void WindowPlacement::save(const std::filesystem::path& saves, bool fullscreen, bool maximized, Clock::time_point now) {
    // Set before the early returns, so an unchanged placement or a failed write also waits out the
    // interval before the next check.
    last_check_ = now;
    if (!place_) return;
    // While saved_fullscreen_ is empty there is nothing to compare with, and the placement is
    // written whatever its values.
    if (saved_fullscreen_ && *place_ == saved_place_ && maximized == saved_maximized_ && fullscreen == *saved_fullscreen_)
        return;
    // The four numbers stand in the order parse reads them: x, y, width, height.
    const std::string text = fmt::format("place = {} {} {} {}\nmaximized = {}\nfullscreen = {}\n", place_->x, place_->y,
                                         place_->width, place_->height, base::settings_flag_text(maximized),
                                         base::settings_flag_text(fullscreen));
    if (!write_data_file(saves.parent_path(), saves / kFileName, text)) return;  // the next check writes again
    // Updated only after a successful write; otherwise a failed one would look saved and not be
    // tried again.
    saved_place_ = *place_;
    saved_maximized_ = maximized;
    saved_fullscreen_ = fullscreen;
}

}  // namespace sys
