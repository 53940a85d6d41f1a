/*
 * Turns the style text of each node into declarations, dropping the pieces that do not parse and
 * keeping the rest in order.
 */
#include "ui/components/inline_styles.h"

#include "ui/components/css.h"

namespace ui::components {

std::vector<engine::world::css::Declaration> inline_declarations(std::string_view style) {
    std::vector<engine::world::css::Declaration> out;
    while (!style.empty()) {
        const std::size_t end = style.find(';');
        if (auto d = css::parse_declaration(style.substr(0, end))) out.push_back(std::move(*d));
        // The piece above was the rest of the text. Going on would remove npos + 1, which is 0,
        // characters and never end.
        if (end == std::string_view::npos) break;
        style.remove_prefix(end + 1);
    }
    return out;
}

void read_inline_styles(std::vector<engine::world::ComponentNode>& nodes) {
    for (engine::world::ComponentNode& node : nodes) node.inline_style = inline_declarations(node.style);
}

}  // namespace ui::components
