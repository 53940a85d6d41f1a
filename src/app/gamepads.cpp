/*
 * Turns SDL gamepad events into World inputs. Buttons are named through a table, while axis motion
 * goes to axis(), which keeps the last position of both sticks and hands the triggers to
 * trigger(). While blocked, presses and axis motion are dropped, but button releases still reach
 * the World, so a button pressed before the block can come up during it.
 */
#include "app/gamepads.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/touch.h"
#include "sys/log.h"

namespace app {
namespace {

// Indexed by SDL's gamepad button number, so the order must stay that of SDL_GamepadButton: 0 is
// "pad:a", 9 is "pad:lb", 14 is "pad:right".
constexpr std::array<std::string_view, 15> kButtonNames = {
    "pad:a",  "pad:b",  "pad:x",  "pad:y",  "pad:back", "pad:home", "pad:start", "pad:l3",
    "pad:r3", "pad:lb", "pad:rb", "pad:up", "pad:down", "pad:left", "pad:right"};

}  // namespace

std::optional<std::string_view> gamepad_button_name(int button) {
    if (button < 0 || button >= int(kButtonNames.size())) return std::nullopt;
    return kButtonNames[size_t(button)];
}

GamepadState::~GamepadState() {
    stick_keys_.clear();
    // The handles in open_ are owned here, from SDL_OpenGamepad until the pad is removed or this
    // object goes.
    for (SDL_Gamepad* pad : open_) SDL_CloseGamepad(pad);
}

void GamepadState::handle_event(const SDL_Event& event, engine::world::World& world, bool blocked) {
    switch (event.type) {
    case SDL_EVENT_GAMEPAD_ADDED: {
        const SDL_JoystickID id = event.gdevice.which;
        // SDL can announce one device twice (virtual pads are announced again with their mapping).
        if (std::ranges::any_of(open_, [&](SDL_Gamepad* pad) { return SDL_GetGamepadID(pad) == id; })) break;
        if (SDL_Gamepad* pad = SDL_OpenGamepad(id)) {
            const char* name = SDL_GetGamepadName(pad);
            sys::log_info(fmt::format("gamepad: {}", name ? name : "connected"));
            open_.push_back(pad);
        } else {
            sys::log_info(fmt::format("gamepad JoystickId({}): {}", id, SDL_GetError()));
        }
        break;
    }
    case SDL_EVENT_GAMEPAD_REMOVED:
        std::erase_if(open_, [&](SDL_Gamepad* pad) {
            if (SDL_GetGamepadID(pad) != event.gdevice.which) return false;
            SDL_CloseGamepad(pad);
            return true;
        });
        break;
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
        if (auto name = gamepad_button_name(event.gbutton.button); name && !blocked) world.press_input(*name);
        break;
    case SDL_EVENT_GAMEPAD_BUTTON_UP:
        if (auto name = gamepad_button_name(event.gbutton.button)) world.release_input(*name);
        break;
    case SDL_EVENT_GAMEPAD_AXIS_MOTION:
        // SDL's axes run from -32768 to 32767, so the lowest value divides to just under -1 and
        // needs the clamp.
        if (!blocked)
            axis(SDL_GamepadAxis(event.gaxis.axis), std::clamp(float(event.gaxis.value) / 32767.0f, -1.0f, 1.0f), world);
        break;
    default:
        break;
    }
}

void GamepadState::axis(SDL_GamepadAxis axis, float v, engine::world::World& world) {
    switch (axis) {
    case SDL_GAMEPAD_AXIS_LEFTX:
    case SDL_GAMEPAD_AXIS_LEFTY: {
        (axis == SDL_GAMEPAD_AXIS_LEFTX ? left_.x : left_.y) = v;
        // SDL's y grows downwards, hence the sign. An event carries one axis, so the other comes
        // from left_.
        world.keys.gamepad_stick = {left_.x, -left_.y};
        // The dead zone is round: (0.15, 0.15) has length 0.21 and counts as outside. Inside it
        // the keys are worked out from a centred stick.
        const bool outside = std::hypot(left_.x, left_.y) > kStickKeyDeadZone;
        const glm::vec2 keys_at = outside ? left_ : glm::vec2(0);
        for (const auto& [name, pressed] : engine::core::touch::stick_to_keys(stick_keys_, keys_at.x, keys_at.y, false))
            pressed ? world.press_input(name) : world.release_input(name);
        break;
    }
    case SDL_GAMEPAD_AXIS_RIGHTX: right_.x = v; break;
    case SDL_GAMEPAD_AXIS_RIGHTY: right_.y = v; break;
    case SDL_GAMEPAD_AXIS_LEFT_TRIGGER: trigger(left_trigger_, "pad:lt", v, world); break;
    case SDL_GAMEPAD_AXIS_RIGHT_TRIGGER: trigger(right_trigger_, "pad:rt", v, world); break;
    default: break;
    }
}

void GamepadState::trigger(bool& held, const char* input, float v, engine::world::World& world) {
    // Two thresholds keep a trigger resting near one of them from flickering: at 0.4 it stays as
    // it was, held or not.
    if (!held && v > kTriggerPress) {
        held = true;
        world.press_input(input);
    } else if (held && v < kTriggerRelease) {
        held = false;
        world.release_input(input);
    }
}

}  // namespace app
