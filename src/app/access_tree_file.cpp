/*
 * Turns one frame's accessibility tree into tab-separated text. For each node the loop settles on
 * a name first and drops the node if there is none, then formats its state and bounds. The two
 * helpers supply the role word and a label that cannot break the line format.
 */
#include "app/access_tree_file.h"

#include <fmt/format.h>

namespace app {
namespace {

std::string_view role_name(ui::gui::Role role) {
    switch (role) {
        case ui::gui::Role::Window: return "window";
        case ui::gui::Role::Dialog: return "dialog";
        case ui::gui::Role::AlertDialog: return "alert";
        case ui::gui::Role::Group: return "group";
        case ui::gui::Role::Button: return "button";
        case ui::gui::Role::CheckBox: return "checkbox";
        case ui::gui::Role::Label: return "label";
        case ui::gui::Role::TextInput: return "text";
        case ui::gui::Role::MultilineTextInput: return "textarea";
        case ui::gui::Role::Heading: return "heading";
        case ui::gui::Role::Image: return "image";
    }
    // Reached only by a role value that no case above names, which is then written as a plain
    // group.
    return "group";
}

// Doubling the backslash keeps the result reversible: a real tab becomes \t, while a typed
// backslash followed by t becomes \\t.
std::string escaped(std::string_view label) {
    std::string out;
    for (char c : label) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

}  // namespace

std::string access_tree_text(const ui::gui::TreeUpdate& tree, float pixels_per_point, std::uint64_t frame) {
    std::string out = fmt::format("frame {}\n", frame);
    for (const auto& [id, node] : tree.nodes) {
        // A field named by a label beside it goes by that label's text.
        const ui::gui::AccessNode* namer = node.labelled_by.empty() ? nullptr : tree.find(node.labelled_by.front());
        // The last branch is taken only when node.label is empty, so it means "no name" and the
        // node is skipped below.
        const std::optional<std::string>& label = node.label ? node.label : namer ? namer->label : node.label;
        if (!label) continue;
        const std::string checked = node.checked ? (*node.checked ? "1" : "0") : "-";
        std::string bounds = "-";
        if (node.bounds) {
            const auto& b = *node.bounds;
            // Bounds are scaled before rounding: an edge at 10.4 points with 2 pixels per point is
            // 20.8 and prints as 21.
            bounds = fmt::format("{:.0f} {:.0f} {:.0f} {:.0f}", b[0] * pixels_per_point, b[1] * pixels_per_point,
                                 b[2] * pixels_per_point, b[3] * pixels_per_point);
        }
        out += fmt::format("{}\t{}\t{}\t{}\t{}\n", role_name(node.role), node.enabled ? 1 : 0, checked, bounds,
                           escaped(*label));
    }
    return out;
}

}  // namespace app
