#pragma once
// The editor as the shell sees it: whether it is shown, the pause switches, the quit
// confirmation and where the game view sits. Its windows, tabs and cloud state come with the
// editor itself.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "cloud/cloud_state.h"
#include "editor/code_edit_state.h"
#include "ui/panel_layout.h"

namespace engine::world {
struct World;
}

namespace editor {

// GUI points: left, top, right, bottom.
struct GameViewRect {
    float left = 0, top = 0, right = 0, bottom = 0;
};

// The GUI layer that shows the game view when the game is drawn inside the editor.
struct GameViewLayer {
    std::uint64_t id = 0;
    int order = 0;
};

// A file and line the code panel is to bring into view when it shows that file.
struct GotoTarget {
    std::filesystem::path path;
    std::uint64_t line = 0;
    bool operator==(const GotoTarget&) const = default;
};

// The tests panel's part the shell touches: the pending jump target.
struct TestsPanel {
    std::optional<GotoTarget> pending_goto;
};

class Editor final : public ui::LayoutEditor {
public:
    explicit Editor(std::filesystem::path mods);

    void refresh_cloud_paths(const engine::world::World& world);
    void sync_with_world(engine::world::World& world);
    // True when quitting may go ahead (nothing unsaved, or the user confirmed).
    bool confirm_quit();
    // Opens the file in a tab (or focuses its tab). Until the editor has tabs, the request
    // is only recorded.
    void open_file(const std::filesystem::path& path);
    // The editor's windows, its per-frame cloud bookkeeping and the new mod dialog: none of
    // them exist yet, so the game keeps the whole window.
    void ui(engine::world::World& world) { (void)world; }
    void update_cloud_side(engine::world::World& world) { (void)world; }
    void new_mod_dialog(engine::world::World& world) { (void)world; }
    // Empties the new mod / new experience form and keeps the request's flag in it.
    void open_new_dialog(bool flag);

    std::vector<ui::LayoutEntry> ui_state_entries() const override;
    void restore_ui_state(const std::vector<ui::LayoutEntry>& entries) override;
    void close_unchanged_tabs() override;

    bool shown = false;
    bool paused = false;
    bool single_step = false;
    bool quit_confirmed = false;
    std::optional<GameViewRect> game_view_rect;  // none: the game fills the window
    std::optional<GameViewLayer> game_view_layer;  // none: the game is drawn straight into the window
    std::filesystem::path mods_folder;
    std::filesystem::path saves_folder;
    cloud::CloudState cloud;
    TestsPanel tests;
    CodeEditState code_edit;
    std::vector<std::filesystem::path> opened_files;  // open_file requests, in order
    std::optional<bool> new_dialog;                   // the new dialog's flag while it is open
};

}  // namespace editor
