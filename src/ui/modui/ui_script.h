#pragma once
// The script side of mod screens: the `ui` module and the `Screen` and `Element` types with
// their fields and methods, each with its argument names and documentation lines.
#include "base/result.h"
#include "engine/world/ui_objects.h"
#include "rune/module.h"

namespace modui {

// The module `ui`, for the script context's list of native modules.
base::Result<rune::Module> register_ui_module();

// Screen's field handlers in their order, then its declared list of 13 field names.
base::Status register_screen_fields(rune::TypeBuilder<engine::world::Screen>& type);
// Element's 24 script fields in their order, then its declared list of 29 field names.
base::Status register_element_fields(rune::TypeBuilder<engine::world::Element>& type);
// Into the root module: the type Screen, its `layout_issues` getter, the type Element, then
// the methods of both in their registration order.
base::Status register_element_methods(rune::Module& root);

}  // namespace modui
