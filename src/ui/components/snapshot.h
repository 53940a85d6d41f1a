#pragma once
// A mod screen's element tree as a flat list, for code that searches it rather than draws it.
#include <string>
#include <vector>

#include "rune/value.h"

namespace components {

struct ComponentNode {
    std::string id, text, label;
    bool visible = true;
    bool enabled = true;
    bool clickable = false;  // a "button" or "toggle" element, or one with `when_clicked` set
    rune::Value element;     // the Element object itself
};

// Each element before its children, children in order. An element that another holder is
// changing right now is left out with everything below it.
std::vector<ComponentNode> snapshot_elements(const rune::Value& root);

}  // namespace components
