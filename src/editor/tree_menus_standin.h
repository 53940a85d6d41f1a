/*
 * Fills the row menus of the tree and draws a small close button in whatever ImGui window is
 * current. Nothing is deleted or switched here: a pick is written to the caller's variable, which
 * otherwise keeps its value.
 */
#pragma once
// Stand-in for the row menus until they land.
#include <imgui.h>

#include "editor/editor.h"

namespace editor {

// The toggle carries the wanted state, so a mod that is on yields its name with false.
inline void mod_menu(const ModListEntry& mod, std::optional<std::pair<std::string, bool>>& toggle,
                     std::optional<std::filesystem::path>& remove) {
    if (ImGui::Selectable(mod.on ? "Turn off" : "Turn on")) toggle = {mod.name, !mod.on};
    ImGui::Separator();
    if (ImGui::Selectable("Delete mod")) remove = mod.folder;
}
inline void folder_menu(const DirEntry& folder, std::optional<std::filesystem::path>& remove) {
    if (ImGui::Selectable("Delete folder")) remove = folder.path;
}
inline void file_menu(const DirEntry& file, std::optional<std::filesystem::path>& remove) {
    if (ImGui::Selectable("Delete")) remove = file.path;
}

}  // namespace editor

namespace editor {

inline void close_button(bool& close) {
    if (ImGui::SmallButton("x##close")) close = true;
}

}  // namespace editor
