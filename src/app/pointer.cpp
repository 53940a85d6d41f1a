/*
 * Turns mouse events and touch-control outputs into camera motion, game input and GUI events.
 * handle_mouse picks a path for each mouse event by whether keys.pointer_owner is set: with an
 * owner, the mouse yields pointer events and taps, and drags may still turn the camera; without
 * one, it only moves the camera or gets captured. The press in progress lives in world.keys and
 * game_drag with the caller, since both must outlast a single event. Touch outputs arrive as a
 * batch and are applied in list order.
 */
#include "app/pointer.h"

#include <glm/geometric.hpp>

#include "app/camera_control.h"

namespace app {
namespace {

using engine::world::PressPhase;

void mouse_with_owner(const SDL_Event& event, const PointerSetup& s) {
    engine::world::Keys& keys = s.world.keys;
    // Window coordinates become GUI points before the view's corner is taken off: with scale 2 and
    // view.min_x 100, x = 300 gives 50.
    auto game_point = [&](float x, float y) { return glm::vec2(x / s.scale - s.view.min_x, y / s.scale - s.view.min_y); };
    switch (event.type) {
    case SDL_EVENT_MOUSE_BUTTON_DOWN: {
        const SDL_MouseButtonEvent& b = event.button;
        if (!s.over_game_view(b.x, b.y)) return;
        const glm::vec2 p = game_point(b.x, b.y);
        // Only a left press starts as Pressed and can end as a tap; other buttons start as
        // Dragging, so they turn the camera from the first motion. A new press replaces the record
        // of one still held.
        keys.press = {p, b.button, b.button == SDL_BUTTON_LEFT ? PressPhase::Pressed : PressPhase::Dragging};
        if (b.button == SDL_BUTTON_LEFT) s.world.push_pointer_event("down", p.x, p.y);
        return;
    }
    case SDL_EVENT_MOUSE_MOTION: {
        const SDL_MouseMotionEvent& m = event.motion;
        // A press begun in the view keeps getting motion after the mouse leaves it; plain hovering
        // counts only inside.
        if (!s.over_game_view(m.x, m.y) && keys.press.phase == PressPhase::Idle) return;
        const glm::vec2 p = game_point(m.x, m.y);
        s.world.push_pointer_event("move", p.x, p.y);
        if (keys.press.phase == PressPhase::Idle) return;
        // The distance is taken from where the press began, and Dragging lasts until release, so
        // moving back to the start does not make it a tap again.
        if (glm::distance(p, keys.press.point) >= kDragThreshold) keys.press.phase = PressPhase::Dragging;
        // With drag_events set the camera stays still, though the "move" events above are still
        // sent.
        if (keys.press.phase == PressPhase::Dragging && !keys.drag_events) orbit(s.world.camera, m.xrel, m.yrel);
        return;
    }
    case SDL_EVENT_MOUSE_BUTTON_UP: {
        const SDL_MouseButtonEvent& b = event.button;
        const bool over = s.over_game_view(b.x, b.y);
        const glm::vec2 p = game_point(b.x, b.y);
        // Sent before the checks below, so a left release reports "up" or "cancel" even when no
        // press is recorded.
        if (b.button == SDL_BUTTON_LEFT) s.world.push_pointer_event(over ? "up" : "cancel", p.x, p.y);
        if (keys.press.phase == PressPhase::Idle || b.button != keys.press.button) return;
        // The release point is measured as well, so a jump with no motion event before it still
        // counts as a drag.
        const bool moved = glm::distance(p, keys.press.point) >= kDragThreshold;
        // The phase is reset before the early return, so drags end here as well as clicks.
        const PressPhase old = std::exchange(keys.press.phase, PressPhase::Idle);
        if (moved || old == PressPhase::Dragging) return;
        if (over) keys.taps.emplace_back(p.x, p.y);  // a left click that stayed put
        return;
    }
    case SDL_EVENT_MOUSE_WHEEL:
        if (s.over_game_view(event.wheel.mouse_x, event.wheel.mouse_y)) zoom(s.world.camera, event.wheel.y);
        return;
    default:
        return;
    }
}

void mouse_without_owner(const SDL_Event& event, const PointerSetup& s, bool& game_drag) {
    switch (event.type) {
    case SDL_EVENT_MOUSE_BUTTON_DOWN: {
        const SDL_MouseButtonEvent& b = event.button;
        if (s.ui_mode) {
            // In ui_mode a press of any button starts a drag, and one outside the view clears the
            // flag.
            game_drag = s.over_game_view(b.x, b.y);
        } else if (b.button == SDL_BUTTON_LEFT && s.over_game_view(b.x, b.y)) {
            // A captured mouse turns the camera without a held button, so game_drag is needed only
            // when there is no capture.
            if (s.world.keys.lock_owner && !s.touch_mode) SDL_SetWindowRelativeMouseMode(s.window, true);
            else game_drag = true;
        }
        return;
    }
    case SDL_EVENT_MOUSE_MOTION:
        // ui_mode blocks turning by a captured mouse, but not a drag that began in the view.
        if (game_drag || (!s.ui_mode && s.window && SDL_GetWindowRelativeMouseMode(s.window)))
            orbit(s.world.camera, event.motion.xrel, event.motion.yrel);
        return;
    case SDL_EVENT_MOUSE_BUTTON_UP:
        // Releasing any button ends the drag; a captured mouse stays captured.
        game_drag = false;
        return;
    case SDL_EVENT_MOUSE_WHEEL:
        // The wheel is the camera's over the game itself, never through a screen, panel or menu
        // drawn over it; a locked pointer has no place, and its wheel is the camera's.
        if ((s.window && SDL_GetWindowRelativeMouseMode(s.window)) ||
            s.over_game_view(event.wheel.mouse_x, event.wheel.mouse_y))
            zoom(s.world.camera, event.wheel.y);
        return;
    default:
        return;
    }
}

}  // namespace

void handle_mouse(const SDL_Event& event, const PointerSetup& setup, bool& game_drag) {
    if (setup.world.keys.pointer_owner) mouse_with_owner(event, setup);
    else mouse_without_owner(event, setup, game_drag);
}

std::optional<ui::gui::GuiInputEvent> gui_event_for(const engine::core::touch::GuiEvent& e) {
    using Kind = engine::core::touch::GuiEvent::Kind;
    switch (e.kind) {
    case Kind::PointerMoved: return ui::gui::input::PointerMoved{e.position.x, e.position.y};
    case Kind::PrimaryPressed:
        return ui::gui::input::PointerButtonEvent{e.position.x, e.position.y, ui::gui::PointerButton::Primary, true, {}};
    case Kind::PrimaryReleased:
        return ui::gui::input::PointerButtonEvent{e.position.x, e.position.y, ui::gui::PointerButton::Primary, false, {}};
    case Kind::PointerGone: return ui::gui::input::PointerGone{};
    case Kind::Touch: return std::nullopt;  // the toolkit reads touches as the pointer events beside them
    }
    return std::nullopt;
}

void apply_touch_outputs(std::vector<engine::core::touch::TouchOutput>& outputs, engine::world::World& world,
                         std::vector<ui::gui::GuiInputEvent>& gui_queue, glm::vec2 origin, TouchApply which) {
    namespace touch = engine::core::touch;
    const bool all = which == TouchApply::All;
    for (const touch::TouchOutput& output : outputs) {
        if (const auto* gui = std::get_if<touch::GuiEvent>(&output)) {
            if (auto event = gui_event_for(*gui)) gui_queue.push_back(std::move(*event));
        } else if (const auto* input = std::get_if<touch::InputChange>(&output)) {
            // Releases are applied in both modes, so an input pressed earlier cannot stay held
            // when the rest is dropped; presses need All.
            if (!input->pressed) world.release_input(input->name);
            else if (all) world.press_input(input->name);
        } else if (!all) {
            // GUI events and releases are handled above this test and everything below it needs
            // All, so the order of the branches matters.
            continue;
        } else if (const auto* drag = std::get_if<touch::CameraDrag>(&output)) {
            orbit(world.camera, drag->delta.x, drag->delta.y);
        } else if (const auto* steps = std::get_if<touch::CameraZoom>(&output)) {
            zoom(world.camera, steps->steps);
        } else if (const auto* tap = std::get_if<touch::Tap>(&output)) {
            // Touch positions need no division by a scale, only the shift to the view's corner:
            // (120, 80) with origin (100, 50) gives (20, 30).
            world.keys.taps.emplace_back(tap->position.x - origin.x, tap->position.y - origin.y);
        } else if (const auto* pointer = std::get_if<touch::PointerEvent>(&output)) {
            world.push_pointer_event(pointer->name, pointer->position.x - origin.x, pointer->position.y - origin.y);
        }
    }
    // Skipped outputs are discarded too, so a later call with All does not replay them.
    outputs.clear();
}

}  // namespace app
