#pragma once
// The small groups of fields that make up the World: input, camera, lighting, folders and the
// shell's flags.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "rune/value.h"
#include "sys/rect.h"

namespace engine::world {

// The position of a mod in the mod runner's list of every mod found.
using ModIndex = std::size_t;

// A named light of one mod; the renderer passes (x, y, z, radius) and (r, g, b, intensity).
struct PointLight {
    std::string name;
    ModIndex owner_mod = 0;
    float x = 0, y = 0, z = 0, radius = 0;
    float r = 0, g = 0, b = 0, intensity = 0;
};

inline constexpr float kInitialBloom = 0.08f;
inline constexpr float kInitialSsao = 0.65f;

// The initial values are also the `day` preset's; each colour is sRGB and carries the
// strength that scales it as its fourth component.
struct Lighting {
    std::optional<ModIndex> last_setter;
    glm::vec4 sun_color{1.0f, 0.96f, 0.9f, 2.7f};     // a: intensity, at least 0
    glm::vec4 sky_color{0.55f, 0.7f, 0.85f, 0.65f};   // a: ambient strength, at least 0
    glm::vec4 ground_color{0.24f, 0.22f, 0.2f, 0.25f};  // a: rim strength, at least 0
    glm::vec4 fog{0.55f, 0.7f, 0.85f, 0.0f};           // a: density (0 = none)
    int64_t environment_texture = -1;  // index into the World's textures; negative: procedural sky
    // Unit length, towards the sun: the 32-bit normalisation of (0.4, 1.0, 0.6), to the bit.
    glm::vec3 sun_direction{0x1.4c3acp-2f, 0x1.9f497p-1f, 0x1.f25822p-2f};
    std::vector<PointLight> point_lights;  // every mod's, in the order they were first placed
};

// What a mouse press has become: the values are the ones scripts and the shell agree on.
enum class PressPhase : uint8_t { Pressed = 0, Dragging = 1, Idle = 2 };

struct MousePress {
    glm::vec2 point{0};  // game-view points
    uint8_t button = 0;  // SDL button number
    PressPhase phase = PressPhase::Idle;
};

struct PointerEventRecord {
    std::string name;  // "down", "move", "up" or "cancel"
    double x = 0, y = 0;
    bool operator==(const PointerEventRecord&) const = default;
};

// A set of input names, looked up by any text without copying it.
using InputNames = std::set<std::string, std::less<>>;

// Input as mods see it: named inputs held, pressed and released this frame, taps, pointer events.
struct Keys {
    std::optional<ModIndex> pointer_owner;
    std::optional<ModIndex> lock_owner;
    std::vector<glm::dvec2> taps;
    std::vector<PointerEventRecord> pointer_events;
    MousePress press;
    bool drag_events = false;  // the pointer owner asked for the full event stream
    InputNames held;
    InputNames pressed;
    InputNames released;
    std::map<std::string, double, std::less<>> press_times;
    double clock = 0;
    glm::dvec2 gamepad_stick{0};
    glm::dvec2 touch_stick{0};
    glm::dvec2 guide_stick{0};
};

struct World;

// The orbit camera.
struct Camera {
    std::optional<ModIndex> last_setter;
    std::optional<glm::vec3> target;
    float yaw = 0;
    float pitch = 0.35f;
    float distance = 3;
    float fov = 50;
    float near = 0.05f;
    float far = 500;
    bool free = true;

    glm::vec3 target_point(const World& world) const;
    // The eye for the yaw, distance and pitch (limited to +-1.55 rad) around the target.
    glm::vec3 eye(glm::vec3 target_point) const;
    glm::mat4 view_projection(glm::vec3 target_point, float aspect) const;
};

struct Folders {
    std::filesystem::path mods = "mods";
    std::filesystem::path saves = "saves";
    std::filesystem::path running_mod;  // its folder, or its .rn file for a single-file mod
    std::filesystem::path running_parent = "mods";  // its namespace folder or the mods folder
    // The shipped built-in mods, run in place when the mods folder has none of its own.
    std::optional<std::filesystem::path> builtin;
};

using sys::Rect;

// Shell state shared with the `app` script module, one byte each.
struct AppFlags {
    bool editor_shown = false;
    bool log_shown = false;
    bool keyboard_shown = false;
    bool touch_screen = false;
    bool save_written = false;
    bool show_mods = false;
    bool show_account = false;
    bool show_groups = false;
    bool editor_window = false;
    bool signing_in = false;
    bool moderator = false;
    bool exclude_liked_hidden = true;
    bool exclude_hated_liked = true;
    bool taste_boost = true;
    bool filters_changed = false;
    bool refresh_remote = false;
    bool downloading = false;
    std::optional<bool> show_new;
};

}  // namespace engine::world
