#pragma once
// The mouse and the fingers as game input: camera turning and zoom, mouse capture for games
// that lock the pointer, and taps and pointer events in game-view points for the mod that owns
// the pointer.
#include <SDL3/SDL_events.h>
#include <SDL3/SDL_video.h>

#include <functional>
#include <vector>

#include "editor/editor.h"
#include "engine/core/touch.h"
#include "engine/world/world.h"
#include "ui/gui/input.h"

namespace app {

struct PointerSetup {
    engine::world::World& world;
    SDL_Window* window = nullptr;
    sys::Rect view;  // GUI points
    float scale = 1;            // window coordinates per GUI point
    bool ui_mode = false;
    bool touch_mode = false;
    std::function<bool(float x, float y)> over_game_view;  // window coordinates
};

// Mouse motion, buttons and wheel. `game_drag`: a press began in the game view while no mod
// owns the pointer.
void handle_mouse(const SDL_Event& event, const PointerSetup& setup, bool& game_drag);

// Which records of the touch controls' output to apply.
enum class TouchApply { All, GuiAndReleases };

// Applies and empties the touch controls' output; `view_origin` is the game view's top-left corner.
void apply_touch_outputs(std::vector<engine::core::touch::TouchOutput>& outputs, engine::world::World& world,
                         std::vector<ui::gui::GuiInputEvent>& gui_queue, glm::vec2 view_origin, TouchApply which);

// The toolkit's form of a pointer event of the touch controls; nothing for raw touches.
std::optional<ui::gui::GuiInputEvent> gui_event_for(const engine::core::touch::GuiEvent& event);

}  // namespace app
