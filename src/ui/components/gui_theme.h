#pragma once
// The app GUI's look, built from the palette on the root of the built-in stylesheet. Mod
// stylesheets never change it.
#include <span>

#include "ui/components/css.h"
#include "ui/gui/style.h"

namespace ui::components {

ui::gui::GuiStyle gui_theme();
// The same from another sheet's root variables; the built-in one's values fill what is missing.
ui::gui::GuiStyle gui_theme(std::span<const engine::world::css::CssRule> rules);

}  // namespace ui::components
