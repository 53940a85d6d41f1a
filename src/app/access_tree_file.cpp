#include "app/access_tree_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "base/files.h"

namespace app {

std::string describe_tree(const ui::TreeUpdate& tree, float pixels_per_point) {
    std::string text;
    for (const auto& [id, node] : tree.nodes) {
        if (!node.label || node.label->empty() || !node.bounds) continue;
        const std::array<float, 4>& b = *node.bounds;
        std::string label = *node.label;
        std::ranges::replace(label, '\n', ' ');
        std::ranges::replace(label, '\r', ' ');
        text += fmt::format("{} {} {} {}\t{}\n", std::lround(b[0] * pixels_per_point), std::lround(b[1] * pixels_per_point),
                            std::lround(b[2] * pixels_per_point), std::lround(b[3] * pixels_per_point), label);
    }
    return text;
}

void AccessTreeFile::write_if_changed(const ui::AccessibilityBridge& bridge, float pixels_per_point) {
    const std::optional<ui::TreeUpdate> tree = bridge.latest_tree();
    if (!tree) return;
    std::string text = describe_tree(*tree, pixels_per_point);
    if (text == written_) return;
    // A failed write is tried again with the next change.
    if (base::write_file_atomic(path_, text)) written_ = std::move(text);
}

}  // namespace app
