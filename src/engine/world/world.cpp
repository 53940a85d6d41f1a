#include "engine/world/world.h"

#include <algorithm>

#include "base/text.h"
#include "engine/audio.h"

namespace engine::world {

World::World() : mixer(std::make_shared<audio::Mixer>()) {}

void World::press_input(std::string_view name) {
    std::string key = base::to_lower_ascii(name);
    if (!keys.held.insert(key).second) return;
    keys.press_times[key] = time;
    keys.pressed.insert(std::move(key));
}

void World::release_input(std::string_view name) {
    std::string key = base::to_lower_ascii(name);
    keys.held.erase(key);
    keys.press_times.erase(key);
    keys.released.insert(std::move(key));
}

void World::end_input_frame() {
    keys.taps.clear();
    keys.pointer_events.clear();
    keys.pressed.clear();
    keys.released.clear();
}

void World::push_pointer_event(std::string_view name, double x, double y) {
    if (keys.drag_events) keys.pointer_events.push_back({std::string(name), x, y});
}

void World::reset_pointer() {
    keys.press.phase = PressPhase::Idle;
    keys.taps.clear();
    keys.pointer_events.clear();
    push_pointer_event("cancel", 0, 0);
}

bool World::any_screen_open() const {
    return std::ranges::any_of(screens, [](const Screen& s) { return s.open; });
}

bool World::any_panel_open() const {
    return std::ranges::any_of(panels, [](const ToolPanel& p) { return p.open; });
}

bool World::game_covered() const {
    return std::ranges::any_of(screens, [](const Screen& s) { return s.open && s.covers; });
}

void World::set_panel_open_at(std::size_t position, bool open) {
    if (position < panels.size()) panels[position].open = open;
}

std::vector<std::string> World::binding_names() const {
    // Touch buttons follow the Buttons that mods create; none exist before the input module.
    return {};
}

void World::tick(double dt) {
    time += dt;
    keys.clock = time;
}

bool Screen::escape_callback(World& world) {
    for (auto it = world.screens.rbegin(); it != world.screens.rend(); ++it)
        if (it->open) return it->has_escape_handler;
    return false;
}

}  // namespace engine::world
