#pragma once
// What the run loop lends to every GUI frame.
#include <SDL3/SDL_video.h>

#include <glm/mat4x4.hpp>

#include "app/data_dirs.h"
#include "sys/rect.h"

namespace editor {
class Editor;
}
namespace engine::core::touch {
struct TouchControls;
}
namespace engine::world {
struct World;
}
namespace scripting {
class ModRunner;
struct RoomsManager;
}
namespace app {
struct ErrorPanelState;
}

namespace app {

// Shared by the run loop, the frame UI and the app menu.
struct AppMenuState {
    bool open = false;
    bool mods_page_open = false;
    bool quit_requested = false;
    bool was_open = false;
};

// The SDL context as the frame UI sees it: nothing of it is read yet beyond its existence.
struct SdlContext;

struct FrameContext {
    sys::Rect window_metrics;  // the safe area
    engine::world::World& world;
    editor::Editor& editor;
    scripting::ModRunner& mod_runner;
    bool& log_shown;
    const glm::mat4& view_projection;
    scripting::RoomsManager& rooms;
    app::ErrorPanelState& error_panel;
    const DataDirs& dirs;
    engine::core::touch::TouchControls& touch;
    const SdlContext& sdl;
    SDL_Window* window;
    AppMenuState& menu;
    bool& keyboard_shown;
    bool touch_mode;
    bool& fullscreen_request;
};

}  // namespace app
