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

std::vector<ui::LayoutEntry> Editor::ui_state_entries() const { return {{"editor", shown ? "1" : "0"}}; }

void Editor::restore_ui_state(const std::vector<ui::LayoutEntry>& entries) {
    for (const auto& [key, value] : entries)
        if (key == "editor") shown = value == "1";
}

void Editor::close_unchanged_tabs() {}

}  // namespace editor
