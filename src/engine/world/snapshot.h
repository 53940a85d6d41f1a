#pragma once
// A mod screen's element tree as a flat list: the per-frame copy that styling, layout and
// painting work on, and that code searching the tree reads instead of the live elements.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/world/style_rules.h"
#include "engine/world/ui_objects.h"
#include "rune/value.h"

namespace engine::world {

// One element of one screen for one frame. Nodes are listed in pre-order: a parent before
// its children, the root at index 0.
struct ComponentNode {
    std::optional<std::size_t> parent;  // none for the root
    std::string tag;
    std::string id;
    std::vector<std::string> classes;   // the `class` words, no empty ones
    std::string text;
    std::string label;                  // the accessible name
    std::string placeholder;
    std::string role;
    std::string style;                  // the `style` text as written
    std::vector<css::Declaration> inline_style;  // its pieces that read as declarations, once read
    std::vector<DrawCommand> drawing;
    std::vector<std::size_t> children;  // node indices, in child order
    std::optional<std::filesystem::path> image;
    rune::Value element;                // the Element itself, for writing back
    rune::Value when_clicked, when_submitted;
    std::uint64_t uid = 0;
    std::size_t sibling_index = 0;      // place among the parent's children
    std::size_t sibling_count = 1;
    float view_box = 0;
    float scroll_y = 0;
    bool enabled = true;
    bool checked = false;
    bool focusable = false;  // a "button" or "toggle", or anything with a `when_clicked`
    bool hovered = false;    // the states written back in the previous GUI frame
    bool pressed = false;
    bool focused = false;
    bool want_focus = false;
    bool visible = true;
};

// Elements nested deeper than this below the root are left out of the frame, so the walks
// over the snapshot (layout, painting, islands) stay within the native stack.
inline constexpr std::size_t kMaxSnapshotDepth = 256;

// Appends the node of `element` and, below it, its descendants. A value that is no Element,
// or one being written right now, adds nothing (with its subtree); a child that is no element
// still counts in its siblings' places. The nodes' inline styles are left for the styling to
// read (ui::components::read_inline_styles).
void snapshot_elements(std::vector<ComponentNode>& out, const rune::Value& element, std::optional<std::size_t> parent,
                       std::size_t sibling_index, std::size_t sibling_count);

}  // namespace engine::world
