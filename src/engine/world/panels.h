#pragma once
// The World's side of tool panels and corner buttons: finding or making a mod's panel by the
// title it was made with, adding corner buttons, and what the Panel methods do to a panel's
// widget list.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/world/ui_objects.h"
#include "engine/world/world.h"

namespace engine::world {

// The running mod's panel made with `title` (compared byte for byte), made closed and docked
// and listed the first time.
base::Result<rune::Shared<Panel>> panel_for_running_mod(World& world, std::string_view title,
                                                        const NativeTypeRef& panel_type);

// A new corner button of the running mod, listed after the earlier ones.
base::Result<rune::Shared<Widget>> add_screen_button(World& world, std::string text, const NativeTypeRef& widget_type);

// A new widget of that kind and text at the end of the panel's list; on failure the list is
// unchanged.
base::Result<rune::Shared<Widget>> new_widget(Panel& panel, WidgetKind kind, std::string_view text,
                                              const NativeTypeRef& widget_type);

// Where a widget's picture is: none for the empty text or one holding "..", a "cloud:" text
// unchanged, any other text joined onto the mods folder. Reads no file.
std::optional<std::filesystem::path> resolve_widget_image(const std::filesystem::path& mods_dir,
                                                          std::string_view text);

// The strings of a list, in order; everything else in it is passed over.
std::vector<std::string> collect_choices(std::span<const rune::Value> items);

// Keeps the pinned and top widgets in their order and drops the focus request.
void clear_panel(Panel& panel);

// Requests the focus for the first widget of the list that is `widget` itself, or drops the
// request when none is.
void focus_widget(Panel& panel, const rune::Value& widget);

}  // namespace engine::world
