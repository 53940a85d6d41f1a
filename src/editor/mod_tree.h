#pragma once
// The mods and files tree, the editor's file panel: every mod of the mods folder grouped by
// namespace, a folder mod's files and folders under it, then the mods folder's other entries.
// It keeps no list of its own (the editor window rebuilds the lists twice a second) and no
// state but fold states in the GUI's memory; what a row asks for is carried out after the
// list, so that nothing changes under the rows while they are drawn.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/editor.h"
#include "editor/row_menus.h"
#include "sys/log.h"

namespace engine::world {
struct World;
}

namespace editor::tree {

// What the rows asked for in one frame; a later row replaces an earlier one's request.
struct TreeRequests {
    std::optional<std::filesystem::path> open;
    RowRequests menus;  // a toggle or a delete from a row's menu
};

// What every row of one frame reads.
struct ListContext {
    const std::vector<sys::Problem>& problems;
    const Editor& editor;
    bool focus = false;
    const std::optional<std::filesystem::path>& reveal;  // the file to unfold to in this frame
    const std::vector<SessionChange>* focus_set = nullptr;  // the focus view's changes, else none
    TreeRequests& requests;
};

// The whole panel for one frame: header, sync line, the list, then the requests.
void mod_tree(Editor& editor, scripting::ModRunner& runner, engine::world::World& world);
// One mod's row and, when it is a folder shown open, what lies under it.
void mod_rows(ListContext& list, int depth, const ModListEntry& mod);
// The rows of a folder's entries, folders unfolding into their own.
void folder_rows(ListContext& list, int depth, const std::vector<DirEntry>& entries);

}  // namespace editor::tree
