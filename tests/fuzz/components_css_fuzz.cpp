// Fuzz target over the stylesheet reader and the cascade: any bytes give rules and error
// texts, and styling a small tree with them (the built-in rules first) never crashes.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/components/cascade.h"
#include "ui/components/default_stylesheet.h"

namespace {

// column > (row.a > button#b:hover, text.muted), input:disabled
std::vector<engine::world::ComponentNode> small_tree() {
    // Parents come before their children, which the styling loop relies on. The chip, a checked
    // child of the input, is the sixth node.
    std::vector<engine::world::ComponentNode> nodes(6);
    const char* tags[] = {"column", "row", "button", "text", "input", "chip"};
    const int parents[] = {-1, 0, 1, 1, 0, 4};
    for (size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].tag = tags[i];
        // The root's -1 leaves parent unset; cast to size_t it would be a huge index.
        if (parents[i] >= 0) nodes[i].parent = static_cast<size_t>(parents[i]);
    }
    nodes[1].classes = {"a"};
    nodes[2].id = "b";
    nodes[2].hovered = true;
    nodes[3].classes = {"muted"};
    nodes[3].sibling_index = 1;
    nodes[3].sibling_count = 2;
    nodes[2].sibling_count = 2;
    nodes[4].enabled = false;
    nodes[4].sibling_index = 1;
    // The row and the input are the column's two children, as the button and the text are the
    // row's.
    nodes[1].sibling_count = nodes[4].sibling_count = 2;
    nodes[5].checked = true;
    return nodes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const engine::world::css::Stylesheet sheet = ui::components::css::parse_stylesheet(text);
    std::vector<engine::world::css::CssRule> rules;
    ui::components::css::clone_rules(ui::components::default_stylesheet(), rules);
    ui::components::css::clone_rules(sheet.rules, rules);
    static const std::vector<engine::world::ComponentNode> nodes = small_tree();
    // The same bytes are read again as bare declarations. They must outlive the loops below, which
    // keep pointers to them.
    const std::vector<engine::world::css::Declaration> inline_style = ui::components::css::parse_declarations(text);
    // Two sizes and both values of the flag, so that a media condition can hold in one pass and
    // fail in the other.
    for (const ui::components::MediaContext media : {ui::components::MediaContext{800, 600, false}, {300, 300, true}}) {
        std::vector<ui::components::ComputedStyle> styles;
        float rem = 16;
        for (size_t i = 0; i < nodes.size(); ++i) {
            // styles gets one entry per node in node order, so the parent's is already there.
            ui::components::ComputedStyle style = nodes[i].parent ? ui::components::inherited_style(styles[*nodes[i].parent])
                                                              : ui::components::initial_style();
            auto declarations = ui::components::matching_declarations(rules, nodes, i, media);
            // Only the button takes the inline style, added after its matched declarations.
            if (i == 2)
                for (const engine::world::css::Declaration& d : inline_style) declarations.push_back(&d);
            ui::components::compute_style(style, declarations, rem);
            // The root itself is computed with 16; the nodes after it use the root's resulting
            // font size, which the fuzzed rules may have changed.
            if (i == 0) rem = style.font_size;
            styles.push_back(std::move(style));
        }
    }
    return 0;
}
