#include "app/access_tree_file.h"

#include <fmt/format.h>

namespace app {
namespace {

std::string_view role_name(ui::Role role) {
    switch (role) {
        case ui::Role::Window: return "window";
        case ui::Role::Dialog: return "dialog";
        case ui::Role::AlertDialog: return "alert";
        case ui::Role::Group: return "group";
        case ui::Role::Button: return "button";
        case ui::Role::CheckBox: return "checkbox";
        case ui::Role::Label: return "label";
        case ui::Role::TextInput: return "text";
        case ui::Role::MultilineTextInput: return "textarea";
        case ui::Role::Heading: return "heading";
        case ui::Role::Image: return "image";
    }
    return "group";
}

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

std::string access_tree_text(const ui::TreeUpdate& tree, float pixels_per_point, std::uint64_t frame) {
    std::string out = fmt::format("frame {}\n", frame);
    for (const auto& [id, node] : tree.nodes) {
        // A field named by a label beside it goes by that label's text.
        const ui::AccessNode* namer = node.labelled_by.empty() ? nullptr : tree.find(node.labelled_by.front());
        const std::optional<std::string>& label = node.label ? node.label : namer ? namer->label : node.label;
        if (!label) continue;
        const std::string checked = node.checked ? (*node.checked ? "1" : "0") : "-";
        std::string bounds = "-";
        if (node.bounds) {
            const auto& b = *node.bounds;
            bounds = fmt::format("{:.0f} {:.0f} {:.0f} {:.0f}", b[0] * pixels_per_point, b[1] * pixels_per_point,
                                 b[2] * pixels_per_point, b[3] * pixels_per_point);
        }
        out += fmt::format("{}\t{}\t{}\t{}\t{}\n", role_name(node.role), node.enabled ? 1 : 0, checked, bounds,
                           escaped(*label));
    }
    return out;
}

}  // namespace app
