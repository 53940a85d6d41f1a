// What each mod owns in the World: timers, Buttons, textures, room commands, random numbers,
// the queues of its due callbacks, and removing all of it when the mod unloads.
#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <string_view>

#include "engine/audio/mixer.h"
#include "engine/world/light.h"
#include "engine/world/native_handles.h"
#include "engine/world/world.h"

namespace engine::world {

namespace {

// Moves the entries of `mod` out of `queue`, keeping the others in order.
template <typename Entry, typename Take>
void take_owned(std::vector<Entry>& queue, ModIndex mod, Take take) {
    // std::erase_if tests each entry once, so `take` may move the contents out: the emptied entry
    // is erased in the same step.
    std::erase_if(queue, [&](Entry& entry) {
        if (entry.owner != mod) return false;
        take(entry);
        return true;
    });
}

template <typename Entry>
void drop_owned(std::vector<Entry>& list, ModIndex mod) {
    std::erase_if(list, [mod](const Entry& entry) { return entry.owner == mod; });
}

template <typename Map>
void drop_owned_map(Map& map, ModIndex mod) {
    // Serves two shapes of map: where the key is itself a pair, its first part is the owning mod,
    // as in `buttons`; otherwise the mapped value carries `owner`.
    std::erase_if(map, [mod](const auto& item) {
        if constexpr (requires { item.first.first; }) return item.first.first == mod;
        else return item.second.owner == mod;
    });
}

}  // namespace

base::Result<rune::Shared<Timer>> World::add_timer(const NativeTypeRef& type, double seconds, bool repeat,
                                                   rune::Value f) {
    // A NaN delay counts as none, so the timer fires at the next pass.
    const double delay = seconds > 0 ? seconds : 0.0;
    // The timer keeps `seconds` as given; only the first due time uses the corrected delay. At
    // time 10, 2.5 seconds give due 12.5 and -1 gives due 10.
    rune::Shared<Timer> timer = TRY(new_native(type, Timer{seconds, repeat, time + delay, true, std::move(f)}));
    timers.push_back({current_mod, timer});
    return timer;
}

// One walk over every mod's timers in creation order: this mod's due ones fire at most once,
// and any timer that is no longer active, or is busy, leaves the list.
std::vector<CallbackEntry> World::take_mod_callbacks(ModIndex mod) {
    std::vector<CallbackEntry> out;
    const double now = time;
    std::erase_if(timers, [&](const TimerEntry& entry) {
        auto timer = entry.timer.try_write();
        if (!timer) return true;
        if (entry.owner == mod && (*timer)->active && now >= (*timer)->due) {
            // `f` is copied, not moved, since a repeating timer needs it again at its next firing.
            out.push_back({"a timer", (*timer)->f, {}});
            if ((*timer)->repeat) {
                // A NaN or too small interval is the shortest one; a late timer does not catch up.
                const double seconds = (*timer)->seconds;
                // With interval 1 and due 10, a pass at 10.2 sets due to 11, the regular beat; a
                // pass at 15 sets it to 15.5, half an interval ahead, instead of firing once for
                // each missed second.
                const double interval = seconds > 0.001 ? seconds : 0.001;
                (*timer)->due = std::max((*timer)->due + interval, now + interval * 0.5);
            } else {
                (*timer)->active = false;
            }
        }
        return !(*timer)->active;
    });
    // Timers come first in the result, then arrivals, then the queued callbacks, each group in its
    // own order.
    take_owned(arrived_queue, mod, [&](Owned& e) { out.push_back({"when_arrived", std::move(e.value), {}}); });
    take_owned(callback_queue, mod,
               [&](QueuedCallback& e) { out.push_back({std::move(e.handler), std::move(e.callback), {}}); });
    return out;
}

std::vector<CallbackEntry> World::take_mod_events(ModIndex mod) {
    std::vector<CallbackEntry> out;
    take_owned(argument_callbacks, mod, [&](QueuedCallback& e) {
        out.push_back({std::move(e.handler), std::move(e.callback), std::move(e.argument)});
    });
    return out;
}

base::Result<rune::Shared<Button>> World::button_for(const NativeTypeRef& type, std::string_view id,
                                                     std::vector<std::string> sources) {
    // The mod is part of the key, so two mods can use the same id for separate buttons.
    ModKey key{current_mod, std::string(id)};
    // A known button comes back as it is, with its handlers and its first sources; the `sources`
    // of this call are then dropped.
    if (auto found = buttons.find(key); found != buttons.end()) return found->second;
    rune::Shared<Button> button = TRY(new_native(type, Button{{}, {}, std::move(sources)}));
    buttons.emplace(std::move(key), button);
    return button;
}

// Treats all the sources as one button. With A held from before, pressing B gives no press,
// because A sets held_earlier; letting go of A while B is still held gives no release. A source
// that is in both `pressed` and `released` and no longer held reports both edges.
std::pair<bool, bool> button_edge(const std::vector<std::string>& sources, const World& world) {
    const Keys& keys = world.keys;
    bool any_pressed = false, any_released = false, held_earlier = false, any_held = false;
    for (const std::string& source : sources) {
        const bool pressed = keys.pressed.contains(source);
        const bool held = keys.held.contains(source);
        any_pressed |= pressed;
        any_released |= keys.released.contains(source);
        any_held |= held;
        held_earlier |= held && !pressed;
    }
    return {any_pressed && !held_earlier, any_released && !any_held};
}

std::vector<CallbackEntry> World::button_events(ModIndex mod) {
    std::vector<CallbackEntry> out;
    for (const auto& [key, handle] : buttons) {
        if (key.first != mod) continue;
        const auto button = handle.try_read();
        if (!button) continue;
        const auto [pressed, released] = button_edge((*button)->sources, *this);
        // The press is listed before the release, so a quick tap with both edges runs them in that
        // order. A unit value means that no handler is set.
        if (pressed && !is_unit((*button)->when_pressed)) out.push_back({"when_pressed", (*button)->when_pressed, {}});
        if (released && !is_unit((*button)->when_released))
            out.push_back({"when_released", (*button)->when_released, {}});
    }
    return out;
}

std::vector<std::string> World::binding_names() const {
    std::vector<std::string> out;
    for (const NamedAction& action : kNamedActions) {
        const std::string id = "button:" + std::string(action.name);
        // Buttons of every mod count here, as the comparison leaves out the mod part of the key.
        const bool listened = std::ranges::any_of(buttons, [&](const auto& item) { return item.first.second == id; });
        if (!listened) continue;
        for (std::string_view input : action.inputs())
            if (input.starts_with("touch:") && (out.empty() || out.back() != input)) out.emplace_back(input);
    }
    return out;
}

void World::push_room_command(RoomCommand command) {
    // Commands are stored under the mod's name; this map leads from the name back to the index,
    // and a later push under the same name replaces the index.
    room_mods.insert_or_assign(current_mod_name, current_mod);
    room_commands.emplace_back(current_mod_name, std::move(command));
}

double World::next_random() {
    // Each mod has its own sequence, so one mod's draws do not shift another's. The + 1 keeps mod
    // 0 from a zero state, which the xorshift steps below could never leave.
    auto [state, inserted] = rng.try_emplace(current_mod, (uint64_t(current_mod) + 1) * 0x9E3779B97F4A7C15ull);
    uint64_t x = state->second;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    state->second = x;
    // The shift leaves 53 bits, as many as a double holds exactly, so the result is at least 0 and
    // below 1.
    return double((x * 0x2545F4914F6CDD1Dull) >> 11) * 0x1.0p-53;
}

uint64_t World::add_texture(std::vector<uint8_t> pixels, uint32_t width, uint32_t height) {
    // The number returned is the entry's index, so entries must keep their places: erasing one
    // would shift the numbers of those after it.
    textures.push_back({current_mod, std::move(pixels), width, height, false, 1, {}});
    return textures.size() - 1;
}

void World::clear_guide_input() {
    guide_spotlight.reset();
    keys.guide_stick = glm::dvec2(0);
    // std::exchange empties guide_keys before the first release, so the loop walks its own list
    // whatever release_input does to the member.
    for (const std::string& name : std::exchange(guide_keys, {})) release_input(name);
}

// Works in three ways: lists and maps lose the mod's entries, tables addressed by index keep a
// blank slot, and single settings with a recorded owner are reset.
void World::remove_mod(ModIndex mod) {
    drop_owned(actors, mod);
    drop_owned(instance_sets, mod);
    drop_owned_map(shared, mod);
    if (camera_follow && camera_follow->owner == mod) camera_follow.reset();
    // Only the last mod to set the camera resets it. The yaw is carried over, so the view keeps
    // its heading while the other fields return to their defaults.
    if (camera.last_setter == mod) {
        const Camera initial;
        const float yaw = camera.yaw;
        camera = initial;
        camera.yaw = yaw;
    }
    std::erase_if(lighting.point_lights, [mod](const PointLight& light) { return light.owner_mod == mod; });
    // restore_initial_lighting keeps last_setter, so it has to be cleared here as well.
    if (lighting.last_setter == mod) {
        lighting.last_setter.reset();
        light::restore_initial_lighting(*this);
    }
    if (keys.lock_owner == mod) keys.lock_owner.reset();
    if (keys.pointer_owner == mod) {
        keys.pointer_owner.reset();
        keys.drag_events = false;
        reset_pointer();
    }
    // The slot stays in the list, marked free, so the indexes of other models still hold; the
    // shaders and textures below follow the same rule.
    for (ModelSlot& slot : models)
        if (slot.owner == mod && !slot.free) slot = {mod, nullptr, true, {}};
    for (ShaderEntry& shader : shaders)
        if (shader.owner == mod && !shader.free) shader = {mod, {}, {}, {}, true};
    for (TextureEntry& texture : textures)
        if (texture.owner == mod && !texture.free) texture = {mod, {}, 0, 0, true, 1, {}};
    drop_owned_map(model_paths, mod);
    drop_owned_map(model_names, mod);
    drop_owned_map(asset_names, mod);
    drop_owned_map(sounds, mod);
    drop_owned_map(buttons, mod);
    drop_owned(timers, mod);
    drop_owned(arrived_queue, mod);
    drop_owned(panels, mod);
    drop_owned(screens, mod);
    drop_owned(callback_queue, mod);
    drop_owned(argument_callbacks, mod);
    drop_owned(error_actions, mod);
    drop_owned(screen_buttons, mod);
    // The cancel flags must be set before the entries are dropped, because the replies are reached
    // through them.
    for (const PendingReply& entry : pending_replies)
        if (entry.owner == mod)
            if (const auto reply = read_object<Reply>(entry.reply)) (*reply)->cancel->store(true);
    drop_owned(pending_replies, mod);

    // The mixer comes last because a failed lock returns at once; the rest of the removal is done
    // by then.
    auto audio = mixer->lock();
    if (!audio) return;
    for (audio::Voice& voice : (*audio)->voices)
        if (voice.owner == mod) voice.stopping = true, voice.target_left = voice.target_right = 0;
    for (audio::MusicStream& stream : (*audio)->music)
        if (stream.owner == mod) stream.target_gain = 0;
}

}  // namespace engine::world
