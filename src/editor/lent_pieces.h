#pragma once
// Small pieces of the editor that other screens draw inside their own containers: the header
// and body of a built-in mod's modal panel, the menu of a mod UI choice button, and the
// package-and-name row of the sync-status panel. None keeps state between frames.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace engine::world {
struct Panel;
}

namespace editor {

// The panel's title (size 20, strong) with the close button at the row's right end, `width`
// from where the row starts.
void modal_header(const engine::world::Panel& panel, float width, bool& close);
// The header, 6 points of space, then `widgets` in a scroll area at most 0.65 times the
// screen's height.
void modal_body(const engine::world::Panel& panel, float width, float screen_height, bool& close,
                const std::function<void()>& widgets);

// Inside the open menu: one entry per choice, selected while it equals `current`; a click
// makes `current` that choice.
void choice_menu(std::span<const std::string> choices, std::string& current);

// "Package", its drop-down ("@" and the chosen namespace, or the own name while `package` is
// none), "Name" and a 180-point field for the name.
void package_name_row(std::optional<std::string>& package, std::string& name, std::string_view own_name,
                      std::span<const std::string> namespaces);

}  // namespace editor
