#pragma once
// The World: the one record every script acts on. So far it holds what the renderer draws and
// what the run loop feeds and reads each frame (input, camera, screen, shell flags); the World
// core fills in the rest of its fields around these groups.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace engine::audio {
struct Mixer;
}

namespace engine::world {

// The position of a mod in the mod runner's list of every mod found.
using ModIndex = std::size_t;

struct PointLight {
    std::string name;
    uint32_t owner_mod = 0;
    float x = 0, y = 0, z = 0, radius = 0;
    float r = 0, g = 0, b = 0, intensity = 0;
};

struct Lighting {
    glm::vec4 sun_color{1.0f, 0.96f, 0.9f, 2.7f};     // linear rgb, a: intensity
    glm::vec4 sky_color{0.55f, 0.7f, 0.85f, 0.65f};   // sRGB rgb, a: ambient strength
    glm::vec4 ground_color{0.24f, 0.22f, 0.2f, 0.25f};  // sRGB rgb, a: rim strength
    glm::vec4 fog{0.55f, 0.7f, 0.85f, 0.0f};           // sRGB rgb, a: density (0 = none)
    int64_t environment_texture = -1;  // index into the World's textures; negative: procedural sky
    glm::vec3 sun_direction{0.32444286f, 0.8111072f, 0.48666432f};  // towards the sun, any length
    std::vector<PointLight> point_lights;
};

// One named shader value of an actor: 1 to 4 floats, or a flat list for a vec4 array.
struct UniformValue {
    std::string name;
    std::vector<float> values;
};

struct Actor {
    uint64_t id = 0;
    uint64_t model = 0;
    int64_t shader = -1;   // index into the World's shaders; invalid: the default surface
    int64_t texture = -1;  // index into the World's textures; invalid: the model's own
    std::vector<UniformValue> uniforms;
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

// Input as mods see it: named inputs held, pressed and released this frame, taps, pointer events.
struct Keys {
    std::optional<ModIndex> pointer_owner;
    std::optional<ModIndex> lock_owner;
    std::vector<glm::dvec2> taps;
    std::vector<PointerEventRecord> pointer_events;
    MousePress press;
    bool drag_events = false;  // the pointer owner asked for the full event stream
    std::set<std::string> held;
    std::set<std::string> pressed;
    std::set<std::string> released;
    std::map<std::string, double> press_times;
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
};

struct ToolPanel {
    ModIndex owner = 0;
    std::string title;
    bool open = false;
    bool docked = false;
};

struct Screen {
    ModIndex owner = 0;
    bool open = false;
    bool covers = false;             // the screen hides the game behind it
    bool has_escape_handler = false;  // it has a `when_escape` handler

    // Offers Escape to the topmost open screen; true when its handler takes the key.
    static bool escape_callback(World& world);
};

// Shell state shared with the `app` script module, one byte each.
struct AppFlags {
    bool editor_shown = false;
    bool log_shown = false;
    bool keyboard_shown = false;
    bool touch_screen = false;
};

struct World {
    Keys keys;
    Camera camera;
    Lighting lighting;
    float bloom_strength = 0.08f;
    float ssao_strength = 0.65f;
    std::vector<Actor> actors;
    Folders folders;
    std::vector<ToolPanel> panels;
    std::string experience_name;  // the experience that runs now; empty until one runs
    std::vector<Screen> screens;
    std::optional<std::string> clipboard_request;
    std::shared_ptr<audio::Mixer> mixer;
    double time = 0;
    glm::dvec2 screen_size{1280, 720};
    double dpi_scale = 1;
    std::array<double, 4> safe_area{};  // top, right, bottom, left
    AppFlags app_flags;

    World();

    // Input names are lower-cased; a press of an input already held changes nothing.
    void press_input(std::string_view name);
    void release_input(std::string_view name);
    void end_input_frame();
    void push_pointer_event(std::string_view name, double x, double y);
    void reset_pointer();

    bool any_screen_open() const;
    bool any_panel_open() const;
    bool game_covered() const;
    void set_panel_open_at(std::size_t position, bool open);
    // The touch buttons to show for the named actions that mods listen to.
    std::vector<std::string> binding_names() const;

    void tick(double dt);
};

}  // namespace engine::world
