/*
 * Carries the open tabs and panels across a switch of experience, driven by one update call per
 * frame. When the current experience changes, update saves the layout under the old name, reads
 * the new one's file, hands its entries to the editor and queues its panel states. Queued states
 * are offered to the world frame after frame until their panels exist or time runs out. Periodic
 * saving waits until that is over, so a half-restored layout does not replace the stored one.
 */
#include "ui/gui/panel_layout.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/text.h"
#include "sys/data_files.h"
#include "sys/log.h"

namespace ui::gui {

std::vector<LayoutEntry> parse_layout_entries(std::string_view text) {
    std::vector<LayoutEntry> entries;
    for (std::string_view line : base::split(text, '\n')) {
        if (line.ends_with('\r')) line.remove_suffix(1);
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        entries.emplace_back(std::string(base::trim_unicode(line.substr(0, eq))),
                             std::string(base::trim_unicode(line.substr(eq + 1))));
    }
    return entries;
}

std::optional<PanelState> parse_panel_value(std::string_view value) {
    // Searching from the right leaves extra bars in the title: "a|b|open|docked" has its last bar
    // at 8 and the middle one at 3, giving the title "a|b".
    const size_t last = value.rfind('|');
    // A bar at 0 leaves no room for a second one, and last - 1 would wrap round and search the
    // whole value again.
    if (last == std::string_view::npos || last == 0) return std::nullopt;
    const size_t middle = value.rfind('|', last - 1);
    if (middle == std::string_view::npos) return std::nullopt;
    return PanelState{std::string(value.substr(0, middle)), value.substr(middle + 1, last - middle - 1) == "open",
                      value.substr(last + 1) == "docked"};
}

namespace {
// Settings lines for the editor's tabs (a path each) and the tool panels, with room to spare.
constexpr std::size_t kLayoutFileBytes = 262144;
}  // namespace

PanelLayout::PanelLayout(std::filesystem::path saves) : saves_(std::move(saves)) {
    const std::filesystem::path old_layout = saves_ / "ui.txt";
    std::error_code ignored;
    if (sys::check_data_path(saves_.parent_path(), old_layout)) std::filesystem::remove(old_layout, ignored);
}

std::filesystem::path PanelLayout::file_path(const std::filesystem::path& saves, std::string_view experience) {
    std::string name(experience);
    // A slash would make a subfolder; "a/b" becomes the single file "a~b.txt".
    std::ranges::replace(name, '/', '~');
    return saves / "ui" / (name + ".txt");
}

void PanelLayout::update(std::uint64_t frame, LayoutEditor& editor, LayoutWorld& world) {
    const std::string current = world.current_experience();
    if (!current.empty() && current != experience_) {
        // This must precede the change of experience_, which picks the file save writes to.
        if (!restoring_) save(editor, world);
        const bool first_experience = experience_.empty();
        experience_ = current;
        // Otherwise a layout equal to the previous experience's text would count as already
        // written.
        last_text_.clear();
        const std::optional<std::string> text =
            sys::read_data_file(saves_.parent_path(), file_path(saves_, experience_), kLayoutFileBytes);
        const bool has_layout = text && base::is_valid_utf8(*text);
        // Without a saved layout the run's first experience keeps the editor as the start set
        // it (MORVIC_EDITOR), instead of hiding it and saving it hidden; so does an experience
        // just made, whose files the editor shows.
        if (has_layout || (!first_experience && !editor.made_for(current))) editor.close_unchanged_tabs();
        if (has_layout) {
            const std::vector<LayoutEntry> entries = parse_layout_entries(*text);
            editor.restore_ui_state(entries);
            pending_.clear();
            for (const auto& [key, value] : entries)
                if (key == "panel")
                    if (auto state = parse_panel_value(value)) pending_.push_back(std::move(*state));
            restoring_ = true;
            restore_start_ = frame;
        } else {
            for (const PanelState& panel : world.tool_panels()) world.set_panel_open(panel.title, false, panel.docked);
            // The empty list also ends, just below, a restore still running for the previous
            // experience.
            pending_.clear();
        }
    }

    if (restoring_) {
        // A state leaves the queue once its panel is found, so later changes by the user are not
        // overridden.
        std::erase_if(pending_, [&](const PanelState& state) {
            return world.set_panel_open(state.title, state.open, state.docked);
        });
        // A restore begun at frame 1000 drops its missing panels at frame 1301.
        if (pending_.empty() || frame > restore_start_ + kRestoreFrames) restoring_ = false;
    } else if (frame % kSaveEveryFrames == 0) {
        save(editor, world);
    }
}

void PanelLayout::save(const LayoutEditor& editor, const LayoutWorld& world) {
    if (experience_.empty()) return;
    std::string text;
    for (const auto& [key, value] : editor.ui_state_entries()) text += fmt::format("{} = {}\n", key, value);
    for (const PanelState& panel : world.tool_panels())
        text += fmt::format("panel = {}|{}|{}\n", panel.title, panel.open ? "open" : "closed",
                            panel.docked ? "docked" : "floating");
    // An unchanged layout costs no disk write.
    if (text == last_text_) return;
    // A failed write is left for the next change of the layout to retry.
    sys::log_outcome("panel layout", sys::write_data_file(saves_.parent_path(), file_path(saves_, experience_), text));
    last_text_ = std::move(text);
}

}  // namespace ui::gui
