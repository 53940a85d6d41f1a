/*
 * Finds what a click on a given text lands on and collects the text that panels and open screens
 * hold. `click_target` tries panel widgets first and falls back to `run_when_clicked` for screen
 * elements. Callbacks are not run here: they are queued under the owner of the panel or screen.
 * Objects that can't be borrowed at the moment are passed over.
 */
#include "engine/world/clicks.h"

#include <algorithm>
#include <ranges>
#include <variant>

#include "engine/world/native_handles.h"
#include "engine/world/snapshot.h"
#include "engine/world/ui_objects.h"

namespace engine::world {
namespace {

bool clickable(const WidgetKind& kind) {
    namespace wk = widget_kind;
    return std::holds_alternative<wk::Button>(kind) || std::holds_alternative<wk::Card>(kind) ||
           std::holds_alternative<wk::Tile>(kind) || std::holds_alternative<wk::ChoiceButton>(kind);
}

// A choice button first switches to its first choice that begins with the text.
bool widget_matches(Widget& widget, std::string_view text) {
    if (const auto* choice_button = std::get_if<widget_kind::ChoiceButton>(&widget.kind)) {
        const auto& choices = choice_button->choices;
        // With choices "Low" and "High", the text "Hi" sets the widget to "High", which then
        // passes the test below. If no choice fits, the widget's present text decides.
        auto choice = std::ranges::find_if(choices, [&](const std::string& c) { return c.starts_with(text); });
        if (choice != choices.end()) widget.text = *choice;
    }
    return clickable(widget.kind) && widget.text.starts_with(text);
}

bool element_matches(const ComponentNode& node, std::string_view text) {
    if (!node.focusable || !node.enabled || !node.visible) return false;
    // "#save" needs the exact id "save"; other text is matched as the beginning of the element's
    // text or label.
    if (text.starts_with('#')) return node.id == text.substr(1);
    return node.text.starts_with(text) || (!node.label.empty() && node.label.starts_with(text));
}

std::vector<ComponentNode> snapshot_of(const rune::Value& root) {
    std::vector<ComponentNode> nodes;
    snapshot_elements(nodes, root, std::nullopt, 0, 1);
    return nodes;
}

}  // namespace

// The results point into `world.screens`, so they hold only until that list changes.
std::vector<OpenScreen> open_screens(const World& world) {
    std::vector<OpenScreen> out;
    for (const ScreenEntry& entry : world.screens)
        if (const auto screen = read_object<Screen>(entry.screen.value()); screen && (*screen)->open)
            out.push_back({&entry, (*screen)->root});
    return out;
}

bool click_target(World& world, std::string_view text) {
    for (const PanelEntry& entry : world.panels) {
        const auto panel = entry.panel.try_read();
        if (!panel) continue;
        // Walked from the end, so the last matching widget in a panel wins.
        for (const rune::Shared<Widget>& handle : std::views::reverse((*panel)->widgets)) {
            // Matching may switch a choice button's text, so a read guard wouldn't do.
            const auto widget = handle.try_write();
            if (!widget || !widget_matches(**widget, text)) continue;
            world.callback_queue.push_back({"when_clicked", entry.owner, (*widget)->when_clicked});
            return true;
        }
    }
    return run_when_clicked(world, text);
}

bool run_when_clicked(World& world, std::string_view text) {
    for (const auto& [entry, root] : open_screens(world)) {
        const std::vector<ComponentNode> nodes = snapshot_of(root);
        auto backwards = std::views::reverse(nodes);
        auto node = std::ranges::find_if(backwards, [&](const auto& n) { return element_matches(n, text); });
        if (node == backwards.end()) continue;
        // If the element can't be borrowed, the search moves on to the next screen, not to another
        // element of this one.
        const auto element = write_object<Element>(node->element);
        if (!element) continue;
        // Flipped before the callback is queued, so the callback finds the new state.
        if ((*element)->tag == "toggle") (*element)->checked = !(*element)->checked;
        // An element without a callback still counts as clicked and ends the search.
        if (!is_unit((*element)->when_clicked))
            world.callback_queue.push_back({"when_clicked", entry->owner, (*element)->when_clicked});
        return true;
    }
    return false;
}

// Panel widgets come first, in list order, then the visible, non-empty elements of open screens. A
// code widget holding "x = 1" is listed as "CODE x = 1", which sets it apart from ordinary text.
std::vector<std::string> panel_text(const World& world) {
    std::vector<std::string> out;
    for (const PanelEntry& entry : world.panels) {
        const auto panel = entry.panel.try_read();
        if (!panel) continue;
        for (const rune::Shared<Widget>& handle : (*panel)->widgets)
            if (const auto widget = handle.try_read())
                out.push_back(std::holds_alternative<widget_kind::Code>((*widget)->kind) ? "CODE " + (*widget)->text
                                                                                        : (*widget)->text);
    }
    for (const auto& [entry, root] : open_screens(world))
        for (const ComponentNode& node : snapshot_of(root))
            if (node.visible && !node.text.empty()) out.push_back(node.text);
    return out;
}

}  // namespace engine::world
