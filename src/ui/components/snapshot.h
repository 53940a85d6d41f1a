#pragma once
// A mod screen's element tree as a flat list: the per-frame copy that styling, layout and
// painting work on, and that code searching the tree reads instead of the live elements.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/world/ui_objects.h"
#include "rune/value.h"

namespace components {

struct ComponentNode {
    std::string id, text, label;
    bool visible = true;
    bool enabled = true;
    bool clickable = false;  // a "button" or "toggle" element, or one with `when_clicked` set
    rune::Value element;     // the Element object itself

    // What selectors match against.
    std::optional<std::size_t> parent;  // index in the list; none for the root
    std::string tag;
    std::vector<std::string> classes;
    std::size_t sibling_index = 0;  // place among the parent's children
    std::size_t sibling_count = 1;
    bool checked = false;
    bool hovered = false;  // the states of the previous GUI frame
    bool pressed = false;
    bool focused = false;

    // What layout and painting read.
    std::string placeholder, role, style;
    bool want_focus = false;
    uint64_t uid = 0;
    std::optional<std::filesystem::path> image;
    float view_box = 0;
    double scroll_y = 0;
    rune::Value when_clicked, when_submitted;
    std::vector<engine::world::DrawCommand> drawing;
};

// Each element before its children, children in order. An element that another holder is
// changing right now is left out with everything below it.
std::vector<ComponentNode> snapshot_elements(const rune::Value& root);

}  // namespace components
