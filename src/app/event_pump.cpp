// The start of every frame: each SDL event goes to the GUI when it should, then to the game.
#include <SDL3/SDL.h>

#include "app/automation.h"
#include "app/camera_control.h"
#include "app/key_names.h"
#include "app/pointer.h"
#include "app/shell.h"
#include "cloud/join_link.h"
#include "sys/termination.h"

namespace app {
namespace {

bool is_mouse_button_or_motion(uint32_t type) {
    return type == SDL_EVENT_MOUSE_MOTION || type == SDL_EVENT_MOUSE_BUTTON_DOWN || type == SDL_EVENT_MOUSE_BUTTON_UP;
}

bool is_mouse(uint32_t type) { return is_mouse_button_or_motion(type) || type == SDL_EVENT_MOUSE_WHEEL; }

bool is_finger(uint32_t type) {
    return type == SDL_EVENT_FINGER_DOWN || type == SDL_EVENT_FINGER_MOTION || type == SDL_EVENT_FINGER_UP ||
           type == SDL_EVENT_FINGER_CANCELED;
}

bool is_gamepad(uint32_t type) {
    return type == SDL_EVENT_GAMEPAD_AXIS_MOTION || type == SDL_EVENT_GAMEPAD_BUTTON_DOWN ||
           type == SDL_EVENT_GAMEPAD_BUTTON_UP || type == SDL_EVENT_GAMEPAD_ADDED || type == SDL_EVENT_GAMEPAD_REMOVED;
}

// What one event is routed by, worked out after the GUI has seen it.
struct Routing {
    bool ui_mode = false;
    bool keys_to_gui = false;
    bool gamepad_blocked = false;
    bool gui_wants_pointer = false;
    float scale = 1;
};

// Whether a window point belongs to the game rather than to the GUI.
bool pointer_over_game_view(const Shell& s, const Routing& r, float x, float y) {
    const glm::vec2 p(x / r.scale, y / r.scale);
    if (!s.game_view().contains(p.x, p.y)) return false;
    if (!r.gui_wants_pointer) return true;
    const ui::gui::GuiContext& gui = s.gui->context();
    const auto layer = gui.layer_at(p.x, p.y);
    if (!layer || (s.editor->game_view_layer && layer->id == s.editor->game_view_layer->id)) return true;
    if (!layer->background) return false;
    return !gui.pointer_in_use();
}

void escape(Shell& s, const Routing& r) {
    if (s.menu.open) {
        s.menu.open = false;
    } else if (r.ui_mode || s.gui->context().modal_open() || s.world->queue_escape()) {
        // The GUI, a modal window or the mod's own screen has the key.
    } else {
        s.set_relative_mouse(false);
        s.menu.open = true;
    }
}

void key_down(Shell& s, const Routing& r, const SDL_KeyboardEvent& key) {
    if (key.key == SDLK_UNKNOWN) return;
    // One key, one action: F3 steps through the code's matches while the code or its find bar
    // has the keyboard; otherwise it is the mods' alone (the assistant's), and the code panel
    // that the same press may bring up never sees it nor its repeats: one that came before the
    // assistant's box first drew would open the code's find bar, which takes the typing.
    const bool mods_f3 = key.key == SDLK_F3 && !(s.editor->shown && s.editor->code_takes_f3);
    if (mods_f3) s.gui->input().withdraw_press(ImGuiKey_F3);
    if (key.repeat) return;
    switch (key.key) {
    case SDLK_F12: s.pending_screenshot = s.saves / screenshot_file_name(std::chrono::system_clock::now()); return;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: escape(s, r); return;
    case SDLK_F11: s.fullscreen_request = true; return;
    default: break;
    }
    if (r.keys_to_gui && !is_function_key(key.key)) return;
    if (key.key == SDLK_F3 && !mods_f3) return;
    s.world->press_input(SDL_GetKeyName(key.key));
}

void finger(Shell& s, const Routing& r, const SDL_TouchFingerEvent& f, uint32_t type) {
    if (f.touchID == SDL_MOUSE_TOUCHID && !s.touch_mode) return;
    int width = 0, height = 0;
    SDL_GetWindowSize(s.win(), &width, &height);
    const glm::vec2 p(f.x * float(width) / r.scale, f.y * float(height) / r.scale);
    const sys::Rect view = s.game_view();
    const sys::Rect area = touch_area(view, s.gui->window_metrics(s.win()));
    using engine::core::touch::Phase;
    const Phase phase = type == SDL_EVENT_FINGER_DOWN     ? Phase::Down
                        : type == SDL_EVENT_FINGER_MOTION ? Phase::Move
                        : type == SDL_EVENT_FINGER_UP     ? Phase::Up
                                                          : Phase::Cancel;
    const ui::gui::GuiContext& gui = s.gui->context();
    const std::optional<editor::GameViewLayer> game_layer = s.editor->game_view_layer;
    auto covers = [&](glm::vec2 at) {
        const auto layer = gui.layer_at(at.x, at.y);
        return layer && !layer->background && !(game_layer && layer->id == game_layer->id);
    };
    engine::core::touch::pointer_event(s.touch, f.fingerID, p, phase, area, covers, s.touch_outputs);
    apply_touch_outputs(s.touch_outputs, *s.world, s.gui->input().queue(), {view.min_x, view.min_y}, TouchApply::All);
}

// False when the event is a confirmed quit.
bool route(Shell& s, const SDL_Event& event) {
    if (s.touch_mode && is_mouse_button_or_motion(event.type)) return true;

    Routing r;
    r.ui_mode = s.ui_mode();
    const bool relative = s.relative_mouse();
    // Releases always: a press the GUI saw before the game locked the pointer ends there too,
    // or the GUI would hold that button down, and take no clicks, until another release.
    const bool release = event.type == SDL_EVENT_KEY_UP || event.type == SDL_EVENT_MOUSE_BUTTON_UP;
    if (!relative || r.ui_mode || release) s.gui->handle_event(event, s.win());

    const bool covered = s.world->game_covered();
    r.keys_to_gui = r.ui_mode || covered || (s.world->any_screen_open() && s.gui->context().wants_keyboard());
    r.gamepad_blocked = r.ui_mode || covered;
    r.gui_wants_pointer = !relative && s.gui->context().wants_pointer();
    r.scale = s.gui->display_scale(s.win());

    if (event.type == SDL_EVENT_WINDOW_FOCUS_LOST) {
        s.set_relative_mouse(false);
        s.world->reset_pointer();
        cancel_touches(s);
        s.game_drag = false;
        return true;
    }

    if (event.type == SDL_EVENT_QUIT) {
        sys::termination_answered();
        if (s.editor->confirm_quit()) return false;
        s.set_relative_mouse(false);  // so the user can answer the editor's question
    } else if (event.type == SDL_EVENT_KEY_DOWN) {
        key_down(s, r, event.key);
    } else if (event.type == SDL_EVENT_KEY_UP) {
        if (event.key.key != SDLK_UNKNOWN) s.world->release_input(SDL_GetKeyName(event.key.key));
    } else if (is_gamepad(event.type)) {
        s.gamepads.handle_event(event, *s.world, r.gamepad_blocked);
    } else if (is_mouse(event.type)) {
        const PointerSetup setup{*s.world, s.win(), s.game_view(), r.scale, r.ui_mode, s.touch_mode,
                                 [&](float x, float y) { return pointer_over_game_view(s, r, x, y); }};
        handle_mouse(event, setup, s.game_drag);
    } else if (is_finger(event.type)) {
        finger(s, r, event.tfinger, event.type);
    } else if (event.type == SDL_EVENT_DROP_FILE && event.drop.data) {
        cloud::set_pending_join_link(event.drop.data);
    }
    return true;
}

}  // namespace

void cancel_touches(Shell& s) {
    engine::core::touch::cancel_all(s.touch, s.touch_outputs);
    const sys::Rect view = s.game_view();
    apply_touch_outputs(s.touch_outputs, *s.world, s.gui->input().queue(), {view.min_x, view.min_y},
                        TouchApply::GuiAndReleases);
}

bool pump_events(Shell& s) {
    SDL_Event event;
    while (SDL_PollEvent(&event))
        if (!route(s, event)) return false;
    return true;
}

}  // namespace app
