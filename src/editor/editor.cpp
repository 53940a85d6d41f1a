#include "editor/editor.h"

#include "engine/world/world.h"

namespace editor {

Editor::Editor(std::filesystem::path mods) : mods_folder(std::move(mods)) {}

void Editor::refresh_cloud_paths(const engine::world::World& world) { saves_folder = world.folders.saves; }

void Editor::sync_with_world(engine::world::World& /*world*/) {}

bool Editor::confirm_quit() {
    // Without tabs nothing can be unsaved.
    return true;
}

void Editor::open_file(const std::filesystem::path& path) { opened_files.push_back(path); }

void Editor::open_new_dialog(bool flag) { new_dialog = flag; }

std::vector<ui::LayoutEntry> Editor::ui_state_entries() const { return {{"editor", shown ? "1" : "0"}}; }

void Editor::restore_ui_state(const std::vector<ui::LayoutEntry>& entries) {
    for (const auto& [key, value] : entries)
        if (key == "editor") shown = value == "1";
}

void Editor::close_unchanged_tabs() {}

}  // namespace editor
