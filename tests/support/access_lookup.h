#pragma once
// Finding widgets of a headless GUI frame by their accessible labels, for the test harnesses
// that click and read them.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/gui/accessibility.h"

namespace access_lookup {

using Tree = std::optional<ui::gui::TreeUpdate>;

inline std::vector<const ui::gui::AccessNode*> nodes_labelled(const Tree& tree, std::string_view label) {
    std::vector<const ui::gui::AccessNode*> found;
    if (tree)
        for (const auto& [id, n] : tree->nodes)
            if (n.label && *n.label == label) found.push_back(&n);
    return found;
}

// The first node so labelled, or none.
inline const ui::gui::AccessNode* node_labelled(const Tree& tree, std::string_view label) {
    if (tree)
        for (const auto& [id, n] : tree->nodes)
            if (n.label && *n.label == label) return &n;
    return nullptr;
}

inline std::vector<std::string> labels_starting(const Tree& tree, std::string_view prefix) {
    std::vector<std::string> found;
    if (tree)
        for (const auto& [id, n] : tree->nodes)
            if (n.label && n.label->starts_with(prefix)) found.push_back(*n.label);
    return found;
}

// The middle of a node's bounds, or `from_left` points in from its left edge.
inline std::optional<std::pair<float, float>> point_in(const ui::gui::AccessNode* n,
                                                       std::optional<float> from_left = std::nullopt) {
    if (!n || !n->bounds) return std::nullopt;
    const std::array<float, 4>& b = *n->bounds;
    return std::pair{from_left ? b[0] + *from_left : (b[0] + b[2]) / 2, (b[1] + b[3]) / 2};
}

}  // namespace access_lookup
