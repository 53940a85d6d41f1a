/*
 * Keeps the World's lists of panels and corner buttons and the widget list inside each panel.
 * Objects are created as native script values first and listed only after that succeeded, so the
 * lists and scripts share one object and a failed creation leaves no entry. A panel's focus is an
 * index into its widget list, so clearing the panel must drop it too.
 */
#include "engine/world/panels.h"

#include <algorithm>
#include <utility>

#include "rune/value_helpers.h"

namespace engine::world {

base::Result<rune::Shared<Panel>> panel_for_running_mod(World& world, std::string_view title,
                                                        const NativeTypeRef& panel_type) {
    // Matches the title stored in the entry, not the panel's own, so a panel whose title has since
    // changed is still found. The owner must match as well: two mods can each have a panel with
    // the same title.
    for (const PanelEntry& entry : world.panels)
        if (entry.owner == world.current_mod && entry.title == title) return entry.panel;
    Panel made;
    made.title = std::string(title);
    auto panel = TRY(new_native(panel_type, std::move(made)));
    world.panels.push_back({std::string(title), world.current_mod, panel});
    return panel;
}

base::Result<rune::Shared<Widget>> add_screen_button(World& world, std::string text, const NativeTypeRef& widget_type) {
    auto widget = TRY(new_native(widget_type, make_widget(widget_kind::Button{}, std::move(text))));
    world.screen_buttons.push_back({world.current_mod, widget.value()});
    return widget;
}

base::Result<rune::Shared<Widget>> new_widget(Panel& panel, WidgetKind kind, std::string_view text,
                                              const NativeTypeRef& widget_type) {
    auto widget = TRY(new_native(widget_type, make_widget(std::move(kind), std::string(text))));
    panel.widgets.push_back(widget);
    return widget;
}

// In this order: empty, the cloud prefix, any "..", a file name.
std::optional<std::filesystem::path> resolve_widget_image(const std::filesystem::path& mods_dir,
                                                          std::string_view text) {
    if (text.empty()) return std::nullopt;
    // Tested before the ".." rule, so a cloud text holding ".." still passes unchanged.
    if (text.starts_with("cloud:")) return std::filesystem::path(std::string(text));
    if (text.find("..") != std::string_view::npos) return std::nullopt;
    // Joining an absolute path would replace the mods folder, so the root is stripped first:
    // "/icons/a.png" ends up as icons/a.png under `mods_dir`.
    return mods_dir / std::filesystem::path(std::string(text)).relative_path();
}

std::vector<std::string> collect_choices(std::span<const rune::Value> items) {
    std::vector<std::string> choices;
    for (const rune::Value& item : items)
        if (auto text = rune::read_text(item)) choices.emplace_back(*text);
    return choices;
}

void clear_panel(Panel& panel) {
    std::erase_if(panel.widgets, [](const rune::Shared<Widget>& handle) {
        // A widget busy elsewhere cannot be asked; it stays, as the safer guess.
        const auto widget = handle.try_read();
        return widget && !(*widget)->pinned && !(*widget)->top;
    });
    // The stored index would point at another widget, or past the end, once widgets before it are
    // gone.
    panel.focus.reset();
}

void focus_widget(Panel& panel, const rune::Value& widget) {
    panel.focus.reset();
    const auto wanted = rune::Shared<Widget>::from(widget);
    if (!wanted) return;
    const auto at = std::ranges::find_if(panel.widgets, [&](const auto& entry) { return entry.same(*wanted); });
    if (at != panel.widgets.end()) panel.focus = std::size_t(at - panel.widgets.begin());
}

}  // namespace engine::world
