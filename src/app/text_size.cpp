/*
 * Finds the neighbouring zoom steps and keeps the chosen factor across runs. Loading sets the
 * GUI's zoom, the control changes it, and saving compares it with the last value handed to the
 * writer, so repeated calls without a change write nothing.
 */
#include "app/text_size.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <string>

#include "app/text_size_row.h"
#include "base/text.h"
#include "sys/data_files.h"
#include "sys/log.h"
#include "ui/gui/context.h"
#include "ui/gui/widgets.h"

namespace app {

std::optional<float> smaller_text_size(float zoom) {
    if (zoom - 0.01f <= kTextSizeSteps.front()) return std::nullopt;
    std::optional<float> best;
    for (float step : kTextSizeSteps)
        if (step < zoom - 0.01f) best = step;
    return best;
}

std::optional<float> larger_text_size(float zoom) {
    // Also covers a loaded zoom above the last step: 3.0 has no larger step, while its smaller one
    // is 2.0.
    if (zoom + 0.01f >= kTextSizeSteps.back()) return std::nullopt;
    for (float step : kTextSizeSteps)
        if (step > zoom + 0.01f) return step;
    return std::nullopt;
}

std::filesystem::path text_size_path(const std::filesystem::path& saves) { return saves / "text_size.txt"; }

namespace {
// One number such as "1.25" and a line break, with room to spare.
constexpr std::size_t kTextSizeFileBytes = 64;
}  // namespace

void load_text_size(ui::gui::GuiContext& gui, const std::filesystem::path& saves) {
    const std::optional<std::string> text =
        sys::read_data_file(saves.parent_path(), text_size_path(saves), kTextSizeFileBytes);
    if (!text || !base::is_valid_utf8(*text)) return;
    const std::string_view number = base::trim_unicode(*text);
    float zoom = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), zoom);
    // The whole trimmed text must be the number, so "1.25x" is refused.
    if (error != std::errc{} || end != number.data() + number.size()) return;
    // The range is wider than the steps, so a factor between or beyond them is kept as it is. A
    // NaN fails both comparisons.
    if (zoom >= 0.5f && zoom <= 3.0f) gui.set_zoom_factor(zoom);
}

void save_text_size(const ui::gui::GuiContext& gui, const std::filesystem::path& saves, float& last_saved) {
    const float zoom = gui.zoom_factor();
    if (std::fabs(zoom - last_saved) <= 0.001f) return;
    last_saved = zoom;
    // A failed write is only tried again after the next change.
    sys::log_outcome("text size",
                     sys::write_data_file(saves.parent_path(), text_size_path(saves), fmt::format("{}\n", zoom)));
}

void text_size_control(ui::gui::GuiContext& gui) {
    const float zoom = gui.zoom_factor();
    text_size_row(gui, smaller_text_size(zoom), zoom, larger_text_size(zoom));
    if (std::fabs(zoom - 1.0f) > 0.01f && ui::gui::button("Back to 100%")) gui.set_zoom_factor(1.0f);
}

}  // namespace app
