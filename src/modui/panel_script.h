#pragma once
// The script side of tool panels and corner buttons: `ui::panel` and `ui::screen_button`, the
// `Panel` and `Widget` types with their fields, and the fourteen Panel methods.
#include "base/result.h"
#include "engine/world/api/native_fn.h"
#include "engine/world/ui_objects.h"
#include "rune/module.h"

namespace modui {

// `ui::panel`, reserved to built-in mods, and `ui::screen_button`, open to every mod.
engine::world::api::NativeFn panel_function();
engine::world::api::NativeFn screen_button_function();

// Panel's read and write handlers of title, open, docked, fill and modal, then its 7 field names.
base::Status register_panel_fields(rune::TypeBuilder<engine::world::Panel>& type);
// Widget's handlers in their order (`chosen` read only), then its 22 field names.
base::Status register_widget_fields(rune::TypeBuilder<engine::world::Widget>& type);
// Into the root module: the type Panel with its fields, then the type Widget with its fields.
base::Status register_panel_type(rune::Module& root);
// Into the root module: label, button, text_box, text_area, model_picker, choice_button,
// card, tile, image, checkbox, code, separator, clear and focus, in this order.
base::Status register_panel_methods(rune::Module& root);

}  // namespace modui
