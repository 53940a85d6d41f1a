/*
 * Parses the automation settings and works out which scripted input falls on a given frame.
 * Nothing is remembered between calls: each step function derives the entry and its phase from the
 * frame number alone, by division and remainder. Malformed input produces no value, except for the
 * screenshot frame, which falls back to its default.
 */
#include "app/automation.h"

#include <fmt/format.h>

#include <charconv>
#include <vector>

#include "base/text.h"

namespace app {
namespace {

template <typename T>
std::optional<T> parse_number(std::string_view text) {
    // std::from_chars does not accept a leading plus, so one is removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12px" stops at the p and is refused.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<WindowSize> parse_window_size(std::string_view text) {
    const size_t x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    // Splitting at the first x leaves "720x2" as the height of "1280x720x2", which fails to parse.
    auto width = parse_number<uint32_t>(text.substr(0, x));
    auto height = parse_number<uint32_t>(text.substr(x + 1));
    if (!width || !height) return std::nullopt;
    return WindowSize{*width, *height};
}

uint64_t parse_screenshot_frame(const std::optional<std::string>& text) {
    if (!text) return kDefaultScreenshotFrame;
    return parse_number<uint64_t>(*text).value_or(kDefaultScreenshotFrame);
}

std::optional<KeyStep> key_script_step(std::string_view keys, uint64_t frame) {
    if (frame < kKeysFirstFrame) return std::nullopt;
    // Frame 72 is 42 frames after the start: k is 2 and r is 2, so the third character is
    // released.
    const uint64_t k = (frame - kKeysFirstFrame) / kKeysEvery;
    const uint64_t r = (frame - kKeysFirstFrame) % kKeysEvery;
    if (r != 0 && r != 2) return std::nullopt;
    size_t pos = 0;
    // Characters vary in byte length, so the k-th one is found by decoding from the start.
    for (uint64_t i = 0; pos < keys.size(); ++i) {
        const size_t start = pos;
        base::decode_utf8(keys, pos);
        if (i == k) return KeyStep{std::string(keys.substr(start, pos - start)), r == 0};
    }
    return std::nullopt;
}

std::optional<TapStep> tap_script_step(std::string_view taps, uint64_t frame) {
    if (frame < kTapsFirstFrame) return std::nullopt;
    // Frame 121 gives i 1 and r 1: the second entry's motion.
    const uint64_t i = (frame - kTapsFirstFrame) / kTapsEvery;
    const uint64_t r = (frame - kTapsFirstFrame) % kTapsEvery;
    if (r > 2) return std::nullopt;
    const std::vector<std::string_view> entries = base::split(taps, ';');
    if (i >= entries.size()) return std::nullopt;
    const std::string_view entry = entries[i];
    const size_t comma = entry.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    auto x = parse_number<float>(entry.substr(0, comma));
    auto y = parse_number<float>(entry.substr(comma + 1));
    if (!x || !y) return std::nullopt;
    static constexpr TapStep::Kind kKinds[] = {TapStep::Kind::Down, TapStep::Kind::Motion, TapStep::Kind::Up};
    return TapStep{kKinds[r], *x, *y};
}

std::string screenshot_file_name(std::chrono::system_clock::time_point now) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    return fmt::format("screenshot-{}.png", seconds < 0 ? 0 : seconds);
}

}  // namespace app
