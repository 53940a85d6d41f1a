#pragma once
// The built-in stylesheet that gives every mod screen its look: the palette as custom
// properties on the root and rules for the element kinds that screens are built from.
// Screens' own rules come after these and win ties of specificity.
#include <string_view>
#include <vector>

#include "ui/components/css.h"

namespace ui::components {

extern const std::string_view kDefaultStylesheet;

// Parsed on first use, once per process, then shared read-only.
const std::vector<engine::world::css::CssRule>& default_stylesheet();

}  // namespace ui::components
