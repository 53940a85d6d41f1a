#pragma once
// The World: the one record every script acts on. Scripts reach it only while it is lent to
// their call (see script_access.h); everything a script creates carries its mod index as the owner.
//
// Where each part lives:
//   world.cpp           construction, `tick`, input, the pointer, open screens and panels, sound
//                       gain and pan
//   handles.cpp         textures, timers, bindings and buttons, room commands, the random
//                       source, a mod's callbacks and events, removing a mod
//   assets.cpp          `resolve_asset`
//   solid_queries.cpp   `raycast` and `resolve_solid`
//   camera.cpp          the camera's eye
//   saves.cpp           the save paths and writing the open saves
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "base/result.h"
#include "engine/world/draw_shape.h"
#include "engine/world/experience_records.h"
#include "engine/world/objects.h"
#include "engine/world/package_request.h"
#include "engine/world/records.h"
#include "engine/world/saves.h"
#include "engine/world/solid_queries.h"
#include "protocol/client_release.h"
#include "rune/memory.h"
#include "room_client/commands.h"
#include "rune/value.h"

namespace engine::audio {
struct Mixer;
template <typename T>
class PoisonMutex;
}
namespace engine::core {
class Model;
}

namespace engine::world {

// A built-in named action and its default inputs, in order. `button`, the on-screen touch
// buttons and the guide's "button" command share the table.
struct NamedAction {
    std::string_view name;
    std::array<std::string_view, 4> defaults;
    std::size_t count;
    std::span<const std::string_view> inputs() const { return {defaults.data(), count}; }
};

inline constexpr std::array<NamedAction, 6> kNamedActions{{
    {"jump", {"space", "pad:a", "touch:jump"}, 3},
    {"action", {"e", "return", "pad:x", "touch:action"}, 4},
    {"special", {"q", "pad:y", "touch:special"}, 3},
    {"run", {"left shift", "pad:lb", "pad:l3"}, 3},
    {"menu", {"tab", "pad:start"}, 2},
    {"camera", {"v", "pad:back", "touch:camera"}, 3},
}};

// A new shared object of a registered native type, or an error when the script context that
// runs the call lacks the type.
template <typename T>
base::Result<rune::Shared<T>> new_native(const std::shared_ptr<const rune::NativeType>& type, T value) {
    if (!type) return base::fail("the script context has no native type for this object");
    return rune::Shared<T>::make(type, std::move(value));
}

// A script value with the mod that made it.
struct Owned {
    ModIndex owner = 0;
    rune::Value value;
};

// A callback due to run: the name that error reports use, the callback value and, for the
// queues that carry one, its argument.
struct CallbackEntry {
    std::string handler;
    rune::Value callback;
    std::optional<rune::Value> argument{};
};

// A callback queued for its owner's next update.
struct QueuedCallback {
    std::string handler;
    ModIndex owner = 0;
    rune::Value callback;
    std::optional<rune::Value> argument{};
};

// A mod screen in the World's list: the name it was made with and the mod that made it.
struct Screen;
struct ScreenEntry {
    std::string name;
    ModIndex owner = 0;
    rune::Shared<Screen> screen;
};

// A tool panel in the World's list: the title it was made with (its key, whatever its `title`
// says now) and the mod that made it.
struct Panel;
struct PanelEntry {
    std::string title;
    ModIndex owner = 0;
    rune::Shared<Panel> panel;
};

// A Timer in the World's list, with the mod that made it.
struct TimerEntry {
    ModIndex owner = 0;
    rune::Shared<Timer> timer;
};

// Slot lists: an entry's position is its id and a removed entry stays as an empty slot.
struct ModelSlot {
    ModIndex owner = 0;
    std::shared_ptr<const core::Model> model;
    bool free = false;
    rune::memory::Charge charge;  // the model's memory, in its mod's budget

    // The model's collider, built on the first world query that needs it; null without a model.
    const core::Collider* collider() const;
};
struct ShaderEntry {
    ModIndex owner = 0;
    std::string source;
    std::optional<std::string> vertex, fragment;
    bool free = false;
};
struct TextureEntry {
    ModIndex owner = 0;
    std::vector<uint8_t> pixels;  // RGBA8
    uint32_t width = 0, height = 0;
    bool free = false;
    uint64_t version = 1;  // one more every time the pixels are replaced, so the renderer uploads again
    rune::memory::Charge charge;  // the pixels, in their mod's budget
};

using room_client::RoomCommand;
struct ErrorAction {
    std::string label;
    ModIndex owner = 0;
    rune::Value function;
};
// An edit a built-in mod proposed, waiting for the user's review in the editor.
struct Proposal {
    std::filesystem::path path;  // inside the mods folder
    std::string text;            // line feeds only; empty for a deletion
    std::string note;
    ModIndex owner = 0;
    rune::Value change;  // the script's Change
    bool deletion = false;
};
// An event from outside the scripts (a room's, say), addressed to a mod by name.
struct IncomingEvent {
    std::string mod;
    std::string name;
    rune::Value value;
};
struct EditorFile {
    std::string path, text;
};
struct CameraFollow {
    ModIndex owner = 0;
    std::optional<rune::Value> actor;
};
struct OwnedId {
    ModIndex owner = 0;
    uint64_t id = 0;
};
struct OwnedKeyHash {
    std::size_t operator()(const std::pair<ModIndex, std::string>& key) const {
        return std::hash<std::string>()(key.second) ^ (key.first * 0x9E3779B97F4A7C15ull);
    }
};
using ModKey = std::pair<ModIndex, std::string>;
using NativeTypeRef = std::shared_ptr<const rune::NativeType>;

struct World {
    // Time, the screen and the running mod.
    double time = 0;  // seconds of World time; stands still while the game is paused
    glm::dvec2 screen_size{1280, 720};
    glm::dvec2 char_size{8, 16};
    double dpi_scale = 1;
    std::array<double, 4> safe_area{};  // top, right, bottom, left
    glm::vec2 view_origin{0};
    std::size_t error_count = 0;
    ModIndex current_mod = 0;
    std::string current_mod_name;
    std::vector<std::string> mod_names;
    Folders folders;

    // Input, the camera and the lighting.
    Keys keys;
    std::vector<std::string> guide_keys;  // the names guide commands hold down
    Camera camera;
    std::optional<CameraFollow> camera_follow;
    Lighting lighting;
    float bloom_strength = kInitialBloom;
    float ssao_strength = kInitialSsao;

    // What mods placed in the World, and the resources it draws with.
    std::vector<Owned> actors;  // Actor objects in spawn order
    std::vector<Owned> instance_sets;
    std::vector<ModelSlot> models;
    std::vector<ShaderEntry> shaders;
    std::vector<TextureEntry> textures;
    std::unordered_map<ModKey, uint64_t, OwnedKeyHash> model_paths;  // (mod, resolved path) -> model id
    // (mod, model name as written) -> model id, so a name used again is one lookup; an entry
    // counts only while its slot is loaded and owned by that mod.
    std::unordered_map<ModKey, uint64_t, OwnedKeyHash> model_names;
    std::unordered_map<ModKey, uint64_t, OwnedKeyHash> asset_names;  // (mod, "shader:"/"texture:" key) -> id
    std::shared_ptr<audio::PoisonMutex<audio::Mixer>> mixer;  // shared with the audio thread
    std::unordered_map<ModKey, rune::Value, OwnedKeyHash> sounds;
    std::vector<DrawShape> draw_list;  // this frame's shapes over the game view, in call order
    // What each mod's shapes in the draw list hold in its memory budget (with a bound of their
    // painting); given back under that budget when the list is cleared (clear_draw_list).
    std::unordered_map<ModIndex, rune::memory::Charge> draw_list_charges;
    uint64_t next_id = 0;

    // Per-mod handles and the callbacks they make due.
    std::vector<TimerEntry> timers;  // in creation order
    std::unordered_map<ModKey, rune::Shared<Button>, OwnedKeyHash> buttons;
    std::vector<Owned> arrived_queue;
    std::vector<QueuedCallback> callback_queue;
    std::vector<QueuedCallback> argument_callbacks;  // callbacks with one argument
    std::vector<PendingReply> pending_replies;  // drained by every tick; not empty: the assistant is busy
    std::vector<ErrorAction> error_actions;
    std::unordered_map<ModIndex, uint64_t> rng;

    // What mods tell each other. A broadcast event's value goes under its sender's budget (none
    // for the app's own events), so that what the sender's values held is given back with it.
    struct BroadcastEvent {
        std::string name;
        rune::Value value;
        std::optional<ModIndex> sender;
    };
    std::vector<BroadcastEvent> events;
    std::vector<IncomingEvent> incoming_events;
    std::unordered_map<std::string, Owned> shared;

    // Panels, screens and the shell.
    std::vector<PanelEntry> panels;    // in creation order; at most one per (owner, key title)
    std::vector<ScreenEntry> screens;  // in creation order; at most one per (owner, name)
    std::vector<Owned> screen_buttons;  // corner buttons (Widget objects), in creation order
    std::unordered_map<std::string, Rect> host_areas;
    bool tabbed_editor = false;  // the editor shows as views in tabs (MORVIC_EDITOR_TABS)
    std::optional<Rect> guide_spotlight;
    AppFlags app_flags;
    std::vector<OpenSave> open_saves;  // the save files of the current lent call, written when it ends
    std::unique_lock<std::mutex> open_saves_lock;  // the saves folder's, while open_saves holds any
    // Work done for a mod outside its calls that failed (its screen did not fit in memory, its
    // model or texture passed its GPU share): the mod manager unloads the mod with the message
    // at its next update.
    std::vector<std::pair<ModIndex, std::string>> mod_failures;
    // Each mod's memory budget (set by the mod manager; unlimited without one) and what its
    // calls and the work done for it left counted there, so that the work done outside its
    // calls (a reply's text, its screens' frame copies) counts in the same budget.
    int64_t mod_memory_budget = rune::memory::kUnlimited;
    std::unordered_map<ModIndex, int64_t> memory_kept;
    // The bytes each open screen drew into this frame's GUI draw lists: whom a GUI frame too
    // large for memory is blamed on.
    struct ScreenDrawing {
        ModIndex owner = 0;
        std::string screen;
        uint64_t bytes = 0;
    };
    std::vector<ScreenDrawing> screen_drawing;
    bool editor_tabs = false;  // the editor shows in its tabbed layout; written by the editor window
    std::optional<std::string> clipboard_request;
    std::optional<std::string> context_request;  // an editor context name
    std::optional<std::string> open_request;     // a path relative to the mods folder
    std::optional<EditorFile> editor_file;       // the editor's active tab, written by the editor
    std::vector<EditorFile> editor_open_files;   // every open tab, the active one too, likewise
    std::vector<Proposal> proposals;

    // Experiences, rooms and the account.
    std::string experience_name;  // the experience that runs now; empty until one runs
    std::vector<std::string> always_on_mods;
    std::vector<std::pair<std::string, bool>> always_on_changes;
    std::vector<std::string> installed_mods;
    std::vector<std::pair<std::string, RoomCommand>> room_commands;
    // The index of each mod that queued a room command, so that the work done for its rooms
    // counts in its memory budget.
    std::unordered_map<std::string, ModIndex> room_mods;
    std::vector<std::string> rooms_online;
    std::vector<engine::world::RemoteExperience> remote_experiences;
    std::vector<engine::world::PublicExperience> public_experiences;
    std::vector<PackageRequest> package_requests;
    std::vector<ExperienceMark> recommend_requests;
    std::vector<ExperienceMark> staff_recommend_requests;
    std::vector<ExperienceMark> not_interested_requests;
    std::optional<std::string> open_experience_request;
    std::optional<std::pair<std::string, std::string>> download_request;
    std::optional<std::string> account_name;
    std::optional<std::string> account_id;
    std::optional<protocol::ClientRelease> client_update;
    std::optional<std::string> cloud_error;

    World();

    // Input names are lower-cased; a press of an input already held changes nothing.
    void press_input(std::string_view name);
    void release_input(std::string_view name);
    bool input_held(std::string_view name) const;
    bool input_pressed(std::string_view name) const;
    void end_input_frame();
    void push_pointer_event(std::string_view name, double x, double y);
    void reset_pointer();
    // Where the camera looks from this frame: its target point moved out along the orbit.
    glm::dvec3 camera_eye() const;

    // What the shell asks of the mods' screens and panels between script calls. Entries that
    // are busy at that moment count as closed and are skipped.
    // Queues the `when_escape` of the topmost open screen that has one for its mod: whether
    // a screen took the press.
    bool queue_escape();
    bool any_screen_open() const;
    bool any_panel_open() const;
    // An open docked panel that is neither fill nor modal; one made as "Assistant" counts
    // only while the editor is shown.
    bool docked_panel_open() const;
    // An open screen covers the game view, or an open fill panel hides it.
    bool game_covered() const;
    // The first panel whose current title is `title` gets both flags: whether one was found.
    bool set_panel_open(std::string_view title, bool open, bool docked);
    // Past the end, nothing changes.
    void set_panel_open_at(std::size_t position, bool open);

    // Per-mod handles and queues. `type` is the script context's registered native type.
    base::Result<rune::Shared<Timer>> add_timer(const NativeTypeRef& type, double seconds, bool repeat,
                                                rune::Value f);
    std::vector<CallbackEntry> take_mod_callbacks(ModIndex mod);
    std::vector<CallbackEntry> take_mod_events(ModIndex mod);
    base::Result<rune::Shared<Button>> button_for(const NativeTypeRef& type, std::string_view id,
                                                  std::vector<std::string> sources);
    std::vector<CallbackEntry> button_events(ModIndex mod);
    // The touch buttons to show for the named actions that mods listen to.
    std::vector<std::string> binding_names() const;
    void push_room_command(RoomCommand command);
    double next_random();
    uint64_t add_texture(std::vector<uint8_t> pixels, uint32_t width, uint32_t height);
    void clear_guide_input();
    void remove_mod(ModIndex mod);
    // Writes the save files that the lent call changed, each once, and forgets them all.
    void write_open_saves();

    // Asset search by name with a list of extensions (without dots), in order of preference.
    base::Result<std::filesystem::path> resolve_asset(std::string_view name,
                                                      const std::vector<std::string>& extensions) const;

    std::filesystem::path save_path() const;
    std::optional<std::filesystem::path> legacy_save_path() const;

    void tick(double dt);

    // The nearest point where the ray meets a solid actor or instance, before max_dist.
    std::optional<RayHit> raycast(glm::vec3 origin, glm::vec3 dir, float max_dist) const;
    // The foot position moved sideways out of solid walls; y never changes.
    glm::vec3 resolve_solid(glm::vec3 pos, float radius, float height, float max_step) const;
    std::pair<float, float> sound_gain_pan(const Sound& sound) const;
};

// The Button's edges this frame: (pressed, released). It goes down when its first source
// goes down and up when its last held source is let go; sources are compared exactly.
std::pair<bool, bool> button_edge(const std::vector<std::string>& sources, const World& world);

// Where the player wants to go, (x right, y forward): the touch stick, else the guide's
// stick, else the pad stick past its dead zone, else the arrow and WASD keys.
glm::dvec2 movement_direction(const World& world);

}  // namespace engine::world

namespace engine::world {

// What `mod`'s memory budget has left beside what its calls and the work done for it keep
// (never below 0); kUnlimited without a budget.
inline int64_t budget_left(const World& world, ModIndex mod) {
    if (world.mod_memory_budget == rune::memory::kUnlimited) return rune::memory::kUnlimited;
    const auto kept = world.memory_kept.find(mod);
    return std::max<int64_t>(0, world.mod_memory_budget - (kept == world.memory_kept.end() ? 0 : kept->second));
}

// Runs `work` for `mod` under its memory budget, counting on from what the mod's calls and
// earlier work left there, and keeps what it leaves; with no budget set, under the current limit.
template <typename Work>
decltype(auto) under_mod_budget(World& world, ModIndex mod, Work&& work) {
    if (world.mod_memory_budget == rune::memory::kUnlimited) return work();
    int64_t& kept = world.memory_kept[mod];
    rune::memory::Scope budget(world.mod_memory_budget, kept);
    struct Keep {
        int64_t& kept;
        ~Keep() { kept = std::max<int64_t>(0, rune::memory::used()); }
    } keep{kept};
    return work();
}

}  // namespace engine::world

namespace engine::world {

// The message of a breach of `mod`'s memory budget ("Out of memory: …"), for work done for it
// that its budget refuses.
inline std::string budget_message(World& world, ModIndex mod) {
    return under_mod_budget(world, mod, [] { return rune::memory::limit_message(); });
}

// Empties the frame's draw list, giving each mod's shapes back to its budget.
inline void clear_draw_list(World& world) {
    for (auto& [mod, charge] : world.draw_list_charges) under_mod_budget(world, mod, [&] { charge = {}; });
    world.draw_list_charges.clear();
    world.draw_list.clear();
}

}  // namespace engine::world
