#pragma once
// The script side of mod screens and tool panels: the `ui` module and the `Panel`, `Widget`,
// `Screen` and `Element` types with their fields and methods, each with its argument names
// and documentation lines.
#include "base/result.h"
#include "engine/world/ui_objects.h"
#include "rune/module.h"

namespace modui {

// The module `ui`, for the script context's list of native modules: `panel`, `screen_button`
// and `screen`, in this order.
base::Result<rune::Module> register_ui_module();

// Into the root module, in this order: Panel and Widget with their fields, the screen and
// element types and methods (`register_element_methods`), then the Panel methods.
base::Status register_ui_types(rune::Module& root);

// Screen's field handlers in their order, then its declared list of 13 field names.
base::Status register_screen_fields(rune::TypeBuilder<engine::world::Screen>& type);
// Element's 24 script fields in their order, then its declared list of 29 field names.
base::Status register_element_fields(rune::TypeBuilder<engine::world::Element>& type);
// Into the root module: the type Screen, its `layout_issues` getter, the type Element, then
// the methods of both in their registration order.
base::Status register_element_methods(rune::Module& root);

}  // namespace modui
