#pragma once
// Gamepads as game input: buttons become "pad:" inputs, the left stick moves (and holds
// W/A/S/D), the triggers are "pad:lt" and "pad:rt", and the right stick turns the camera.
#include <SDL3/SDL_events.h>
#include <SDL3/SDL_gamepad.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/world/world.h"

namespace app {

inline constexpr float kStickKeyDeadZone = 0.2f;
inline constexpr float kTriggerPress = 0.5f;
inline constexpr float kTriggerRelease = 0.3f;

// The input name of an SDL gamepad button; nothing for extra buttons, paddles and the touchpad.
std::optional<std::string_view> gamepad_button_name(int button);

class GamepadState {
public:
    GamepadState() = default;
    GamepadState(const GamepadState&) = delete;
    GamepadState& operator=(const GamepadState&) = delete;
    ~GamepadState();

    // Every gamepad event; `blocked` while the GUI or a covering screen has the game's input.
    void handle_event(const SDL_Event& event, engine::world::World& world, bool blocked);

    const std::vector<SDL_Gamepad*>& open() const { return open_; }
    glm::vec2 right_stick() const { return right_; }

private:
    void axis(SDL_GamepadAxis axis, float value, engine::world::World& world);
    void trigger(bool& held, const char* input, float value, engine::world::World& world);

    std::vector<std::string> stick_keys_;
    std::vector<SDL_Gamepad*> open_;
    bool left_trigger_ = false;
    bool right_trigger_ = false;
    glm::vec2 left_{0};
    glm::vec2 right_{0};
};

}  // namespace app
