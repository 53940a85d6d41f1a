#pragma once
// The `style` attribute of mod screen elements, read as declarations.
#include <string_view>
#include <vector>

#include "engine/world/snapshot.h"
#include "engine/world/style_rules.h"

namespace ui::components {

// The `style` text split at every ";", each piece read as one declaration.
std::vector<engine::world::css::Declaration> inline_declarations(std::string_view style);

// Fills each node's inline style from its `style` text.
void read_inline_styles(std::vector<engine::world::ComponentNode>& nodes);

}  // namespace ui::components
