#pragma once
// The context menus of the file tree's mod, folder and file rows, and the square close button
// of dialog headers. The menus act on nothing themselves: each writes what was picked into a
// slot of the view that opened it, which carries it out in the same frame, and a delete only
// ever opens the editor's confirmation.
#include <filesystem>
#include <optional>
#include <string>

namespace engine::world {
struct World;
}
namespace scripting {
class ModRunner;
}

namespace editor {

class Editor;
struct DirEntry;
struct ModListEntry;

// A mod to switch on or off in the current experience.
struct ModToggle {
    std::string mod;
    bool on = false;
    bool operator==(const ModToggle&) const = default;
};

// What the rows' menus ask for in one frame.
struct RowRequests {
    std::optional<ModToggle> toggle;
    std::optional<std::filesystem::path> remove;  // a mod's folder (or single file), a folder or a file
};

// Run inside the open menu of a mod row: "Turn off" or "Turn on", then "Delete mod".
void mod_menu(const ModListEntry& row, RowRequests& requests);
// "Delete folder", and for a file row "Delete".
void folder_menu(const DirEntry& row, RowRequests& requests);
void file_menu(const DirEntry& row, RowRequests& requests);

// What the tree does with the requests after drawing: a toggle goes to the mod runner and
// makes the next frame list the mods anew; a delete opens the editor's confirmation.
void carry_out(const RowRequests& requests, Editor& editor, engine::world::World& world, scripting::ModRunner& runner);

// A square button as tall as the theme's buttons with the "close" icon over it; a click sets
// `close` (never clears it).
void close_button(bool& close);

}  // namespace editor
