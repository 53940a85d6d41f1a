#pragma once
// The editor as the shell sees it: whether it is shown, the pause switches, the quit
// confirmation and where the game view sits. Its windows, tabs and cloud state come with the
// editor itself.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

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

class Editor final : public ui::LayoutEditor {
public:
    explicit Editor(std::filesystem::path mods);

    void refresh_cloud_paths(const engine::world::World& world);
    void sync_with_world(engine::world::World& world);
    // True when quitting may go ahead (nothing unsaved, or the user confirmed).
    bool confirm_quit();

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
};

}  // namespace editor
