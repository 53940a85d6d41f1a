/*
 * Records input, steps the World in tick, and answers queries about input, open screens and
 * panels, and sound gain. Callbacks that come due go onto callback_queue or arrived_queue instead
 * of being called on the spot. Script objects are reached through guarded reads and writes, and
 * one that gives no access at that moment is passed over. Presses are stamped with keys.clock,
 * which tick sets, so a press between two ticks carries the earlier tick's time. The pressed and
 * released sets gather until end_input_frame empties them, while held lasts until the release.
 */
#include "engine/world/world.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ranges>

#include "base/text.h"
#include "engine/audio/mixer.h"
#include "engine/core/model.h"
#include "engine/world/actor.h"
#include "engine/world/native_handles.h"
#include "engine/world/ui_objects.h"
#include "rune/native.h"

namespace engine::world {

// A slot marked free answers null even while its model pointer is still set.
const core::Collider* ModelSlot::collider() const { return model && !free ? &model->collider() : nullptr; }

World::World() : mixer(audio::make_mixer()) {}

void World::press_input(std::string_view name) {
    std::string key = base::to_lower(name);
    // A repeated press of a held input stops here, so it neither restarts the press time nor
    // counts as a new press.
    if (!keys.held.insert(key).second) return;
    keys.press_times[key] = keys.clock;
    // The key is moved away here, so the press time has to be stored before this.
    keys.pressed.insert(std::move(key));
}

// Letting go of a name that is not down changes nothing.
void World::release_input(std::string_view name) {
    std::string key = base::to_lower(name);
    if (keys.held.erase(key) == 0) return;
    // The pressed set is left alone: a tap that goes down and up within one frame still shows in
    // input_pressed, though input_held is already false.
    keys.press_times.erase(key);
    keys.released.insert(std::move(key));
}

namespace {

// Whether a name from outside is in the set once lowered. Scripts mostly write their names in
// lower case already, and those need no lowered copy: a script may test input every frame.
bool contains_lowered(const InputNames& names, std::string_view name) {
    // A byte with the high bit set also takes the lowering path, so to_lower treats a non-ASCII
    // name just as it did when the press was stored.
    const bool lower_ascii = std::ranges::none_of(name, [](char c) { return (c >= 'A' && c <= 'Z') || (c & 0x80); });
    return lower_ascii ? names.contains(name) : names.contains(base::to_lower(name));
}

}  // namespace

bool World::input_held(std::string_view name) const { return contains_lowered(keys.held, name); }

bool World::input_pressed(std::string_view name) const { return contains_lowered(keys.pressed, name); }

glm::dvec2 movement_direction(const World& world) {
    const Keys& keys = world.keys;
    const auto in_use = [](glm::dvec2 stick) { return stick.x * stick.x + stick.y * stick.y > 0; };
    // The touch and guide sticks are returned as they stand, with no dead zone or length limit
    // applied here.
    if (in_use(keys.touch_stick)) return keys.touch_stick;
    if (in_use(keys.guide_stick)) return keys.guide_stick;
    // Past the dead zone the length rises from 0 to 1 at full deflection.
    const double length = std::hypot(keys.gamepad_stick.x, keys.gamepad_stick.y);
    // Dividing by the length keeps the direction: a stick at (0.6, 0) gives (0.6 - 0.2) / 0.8 =
    // 0.5, so (0.5, 0). A corner position longer than 1 is held to length 1.
    if (length > 0.2) return keys.gamepad_stick * (std::min((length - 0.2) / 0.8, 1.0) / length);
    const auto down = [&](const char* a, const char* b) { return keys.held.contains(a) || keys.held.contains(b); };
    // Opposite keys cancel out, and the zero vector that leaves must return before the division
    // below. With "d" and "w" down, (1, 1) becomes about (0.71, 0.71), so a diagonal is no longer
    // than a straight move.
    const glm::dvec2 keyed{double(down("d", "right")) - double(down("a", "left")),
                           double(down("w", "up")) - double(down("s", "down"))};
    if (!in_use(keyed)) return glm::dvec2(0);
    return keyed / std::hypot(keyed.x, keyed.y);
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
    // Pushed after the clearing, so that with drag events on, the cancel is the one event left in
    // the list.
    push_pointer_event("cancel", 0, 0);
}

// The screens and panels are walked in list order; a screen later in the list is higher.

bool World::queue_escape() {
    for (const ScreenEntry& entry : std::views::reverse(screens)) {
        const auto screen = entry.screen.try_read();
        // An open screen without a handler does not swallow the press; the search goes on to the
        // screens below it.
        if (!screen || !(*screen)->open || is_unit((*screen)->when_escape)) continue;
        callback_queue.push_back({"when_escape", entry.owner, (*screen)->when_escape});
        return true;
    }
    return false;
}

bool World::any_screen_open() const {
    return std::ranges::any_of(screens, [](const ScreenEntry& entry) {
        const auto screen = entry.screen.try_read();
        return screen && (*screen)->open;
    });
}

bool World::any_panel_open() const {
    return std::ranges::any_of(panels, [](const PanelEntry& entry) {
        const auto panel = entry.panel.try_read();
        return panel && (*panel)->open;
    });
}

// The stored title decides about the assistant's panel, so retitling it changes nothing.
bool World::docked_panel_open() const {
    return std::ranges::any_of(panels, [&](const PanelEntry& entry) {
        if (entry.title == "Assistant" && !app_flags.editor_shown) return false;
        const auto panel = entry.panel.try_read();
        return panel && (*panel)->open && (*panel)->docked && !(*panel)->fill && !(*panel)->modal;
    });
}

bool World::game_covered() const {
    const bool screen_covers = std::ranges::any_of(screens, [](const ScreenEntry& entry) {
        const auto screen = entry.screen.try_read();
        return screen && (*screen)->open && (*screen)->covers;
    });
    return screen_covers || std::ranges::any_of(panels, [](const PanelEntry& entry) {
               const auto panel = entry.panel.try_read();
               return panel && (*panel)->open && (*panel)->fill;
           });
}

// Panels of every mod count, so of two with the same title only the earlier one changes.
bool World::set_panel_open(std::string_view title, bool open, bool docked) {
    for (const PanelEntry& entry : panels) {
        const auto panel = entry.panel.try_write();
        // A panel that is busy is passed over too, so false can also mean that the panel exists
        // but could not be written just then.
        if (!panel || (*panel)->title != title) continue;
        (*panel)->open = open;
        (*panel)->docked = docked;
        return true;
    }
    return false;
}

void World::set_panel_open_at(std::size_t position, bool open) {
    if (position >= panels.size()) return;
    if (const auto panel = panels[position].panel.try_write()) (*panel)->open = open;
}

namespace {

// Every frame, so changed settings reach copies that are already playing.
void aim_sounds(World& world) {
    // The audio thread shares the mixer, so its voices are touched only under this lock, held for
    // the whole walk.
    auto mixer = world.mixer->lock();
    if (!mixer) return;
    for (const auto& [key, value] : world.sounds) {
        const auto sound = read_object<Sound>(value);
        if (!sound) continue;
        const auto [left, right] = world.sound_gain_pan(**sound);
        for (audio::Voice& voice : (*mixer)->voices) {
            // Several voices can play the same sound, so the loop runs on after a match. A
            // stopping voice keeps the targets and rate it has.
            if (voice.sound_id != (*sound)->id || voice.stopping) continue;
            voice.target_left = left;
            voice.target_right = right;
            voice.rate = (*sound)->pitch;
        }
    }
}

// A reply a script holds at this moment waits for the next tick; nothing is lost.
void pump_replies(World& world) {
    std::erase_if(world.pending_replies, [&](PendingReply& entry) {
        const auto reply = write_object<Reply>(entry.reply);
        // The drain runs under the owner's budget, so memory it takes counts against that mod.
        // Until it reports true the entry stays pending; then when_done is queued once, because
        // the entry is erased.
        if (!reply || !under_mod_budget(world, entry.owner, [&] { return (*reply)->drain(entry.events); }))
            return false;
        if (!is_unit((*reply)->when_done)) world.callback_queue.push_back({"when_done", entry.owner, (*reply)->when_done});
        return true;
    });
}

void move_actors(World& world, double dt) {
    for (const Owned& entry : world.actors) {
        const auto held = write_object<Actor>(entry.value);
        if (!held) continue;
        Actor& actor = **held;
        // The motion step stands first in the condition so that an actor without a when_arrived
        // handler still moves.
        if (actor.step_motion(dt) && !is_unit(actor.when_arrived))
            world.arrived_queue.push_back({entry.owner, actor.when_arrived});
        actor.advance_clips(dt);
    }
}

void advance_instance_clips(World& world, double dt) {
    for (const Owned& entry : world.instance_sets) {
        const auto held = write_object<Instances>(entry.value);
        if (!held) continue;
        Instances& set = **held;
        for (Instances::Animation& animation : set.anim) {
            const std::size_t index = animation.clip_index();
            // A clip index past the list counts as length 0, which resets the time and keeps fmod
            // from dividing by zero.
            const double length = index < set.clips.size() ? set.clips[index].length : 0.0;
            if (length <= 0) {
                animation.time = 0;
                continue;
            }
            const float step = animation.speed * float(dt);
            // A NaN or infinite speed gives no time to move to: the clip stays where it is.
            if (!std::isfinite(step)) continue;
            const float l = float(length);
            // fmod keeps the sign of its first argument, so backward play needs the added length:
            // in a 2 s clip at 0.5 with a step of -1, -0.5 becomes 1.5.
            float t = std::fmod(step + animation.time, l);
            if (t < 0) t += l;
            animation.time = t;
        }
    }
}

}  // namespace

void World::tick(double dt) {
    time += dt;
    keys.clock = time;
    // Sounds are aimed before the actors move, so they follow the positions that stood at the
    // start of this tick.
    aim_sounds(*this);
    pump_replies(*this);
    move_actors(*this, dt);
    advance_instance_clips(*this, dt);
}

std::pair<float, float> World::sound_gain_pan(const Sound& sound) const {
    double v = sound.volume, p = sound.pan;
    if (const auto actor = read_object<Actor>(sound.at)) {
        // Distance is measured from the camera's target, not its eye, and only across x and z, so
        // height has no effect.
        const glm::vec3 listener = camera.target_point(*this);
        const double dx = (*actor)->x - listener.x, dz = (*actor)->z - listener.z;
        const double d = std::hypot(dx, dz);
        // Full up to a distance of 40, half at 50 and silent from 60 on.
        const double fade = std::clamp((60 - d) / 20, 0.0, 1.0);
        // Almost on top of the listener there is no usable direction, and the division by d would
        // break down, so the sound's own pan stands.
        if (d > 0.01) {
            const double yaw = camera.yaw;
            // The offset's share along the camera's right: at yaw 0 an actor at dx = 3, dz = 0
            // gives side 1 and moves the pan by 0.8. The shift grows in over the first 1.5 units.
            const double side = (std::cos(yaw) * dx - std::sin(yaw) * dz) / d;
            p = std::clamp(p + std::min(d / 1.5, 1.0) * side * 0.8, -1.0, 1.0);
        }
        // Volume is unchanged within 2 units, then falls as 2 / d: at distance 10 a volume of 1
        // becomes 0.2.
        v = v * (2 / std::max(d, 2.0)) * fade;
    }
    // Needed for sounds without an actor too, whose pan has not been limited yet.
    p = std::clamp(p, -1.0, 1.0);
    // Maps pan -1..1 to an angle of 0..pi/2. The centre gives sqrt(2) * cos(pi/4) = 1 on both
    // sides; full right gives 0 on the left and sqrt(2), capped to 1, on the right.
    const double angle = (p + 1) * std::numbers::pi / 4;
    const double gain = std::max(v, 0.0);
    return {float(std::min(std::numbers::sqrt2 * std::cos(angle), 1.0) * gain),
            float(std::min(std::numbers::sqrt2 * std::sin(angle), 1.0) * gain)};
}

}  // namespace engine::world
