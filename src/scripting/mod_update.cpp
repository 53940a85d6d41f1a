// The mod manager's frame: queued requests, a rescan at most every 250 ms, then each mod's
// callbacks, fixed steps and update in list order, then the frame's events.
#include <chrono>

#include "engine/world/world.h"
#include "mod_runtime/file_text.h"
#include "rune/memory.h"
#include "rune/value_helpers.h"
#include "scripting/mods.h"
#include "scripting/rooms.h"
#include "scripting/scan_cache.h"
#include "scripting/time_limit.h"
#include "sys/log.h"

namespace scripting {
namespace {

using namespace std::chrono_literals;

std::string handler_name(std::string_view event) { return "on_" + std::string(event); }

}  // namespace

void ModRunner::enter_mod(std::size_t index, engine::world::World& world) const {
    const RunningMod& mod = mods[index];
    world.current_mod = index;
    world.current_mod_name = mod.name;
    world.folders.running_mod = mod.path;
    world.folders.running_parent = mod.parent;
}

void ModRunner::publish(engine::world::World& world) {
    world.experience_name = settings ? settings->experience : std::string();
    world.always_on_mods = settings ? settings->always_on : std::vector<std::string>();
    world.installed_mods = installed_;
    engine::world::clear_draw_list(world);
    world.mod_memory_budget = kModMemoryBudget;
    world.error_count = sys::problem_count();
    world.mod_names.clear();
    for (const RunningMod& mod : mods)
        if (mod.loaded()) world.mod_names.push_back(mod.name);
}

void ModRunner::run_mod_frame(std::size_t index, engine::world::World& world, bool rescanned,
                              std::uint32_t fixed_steps, double dt) {
    RunningMod& mod = mods[index];
    if (rescanned) check_and_load(index, world);
    if (!mod.loaded()) return;
    // Collected before any runs, so that a callback queued by one of them waits a frame.
    std::vector<engine::world::CallbackEntry> buttons = world.button_events(index);
    std::vector<engine::world::CallbackEntry> due = world.take_mod_callbacks(index);
    std::vector<engine::world::CallbackEntry> calls = world.take_mod_events(index);
    for (std::vector<engine::world::CallbackEntry>* list : {&buttons, &due, &calls})
        for (auto& [handler, callback, argument] : *list)
            mod.run_callback(*output, world, handler, std::move(callback), std::move(argument));
    for (std::uint32_t step = 0; step < fixed_steps && mod.loaded(); ++step)
        mod.call_with_state(*output, world, "fixed_update", rune::Value::f64(kFixedStep));
    mod.call_with_state(*output, world, "update", rune::Value::f64(dt));
}

void ModRunner::deliver_events(engine::world::World& world) {
    std::vector<engine::world::IncomingEvent> incoming = std::exchange(world.incoming_events, {});
    // Room events come from outside at any rate: what does not fit in a frame's room work waits
    // for the next frame, ahead of anything that arrives meanwhile.
    const auto give_up = std::chrono::steady_clock::now() + kRoomWorkPerFrame;
    for (auto next = incoming.begin(); next != incoming.end(); ++next) {
        if (next != incoming.begin() && std::chrono::steady_clock::now() >= give_up) {
            world.incoming_events.insert(world.incoming_events.begin(), std::make_move_iterator(next),
                                         std::make_move_iterator(incoming.end()));
            break;
        }
        auto& [target, event, value] = *next;
        const auto it = std::ranges::find(mods, target, &RunningMod::name);
        if (it == mods.end()) continue;
        const std::size_t index = std::size_t(it - mods.begin());
        enter_mod(index, world);
        it->call_with_state(*output, world, handler_name(event), std::move(value));
    }
    std::vector<engine::world::World::BroadcastEvent> broadcast = std::exchange(world.events, {});
    for (auto& [event, value, sender] : broadcast) {
        const std::string handler = handler_name(event);
        // Every handler is handed the one value. What a handler adds to it (or takes from it)
        // counts on that handler's budget as its call makes the change; each change is noted
        // so that, when the value goes, each share of it goes back to the budget it was on.
        EventChanges changes;
        int64_t held = rune::held_bytes(value);
        for (std::size_t index = 0; index < mods.size(); ++index) {
            if (!mods[index].loaded()) continue;
            enter_mod(index, world);
            mods[index].call_with_state(*output, world, handler, value);
            if (const int64_t now = rune::held_bytes(value); now != held) {
                changes.emplace_back(index, now - held);
                held = now;
            }
        }
        let_go_of_event(world, sender, std::move(value), held, changes);
    }
}

void ModRunner::let_go_of_event(engine::world::World& world, std::optional<std::size_t> sender,
                                rune::Value value, int64_t held, const EventChanges& changes) {
    // Made under the sender's budget, so let go under it: freed outside every budget, what it
    // held would stay on the sender's count for good. An event of the engine's own was made
    // outside every budget, and goes there.
    auto for_sender = [&](auto&& work) {
        if (sender) engine::world::under_mod_budget(world, *sender, work);
        else work();
    };
    int64_t freed = 0;
    for_sender([&] {
        const int64_t before = rune::memory::used();
        value = rune::Value();
        freed = before - rune::memory::used();
    });
    // Where a handler kept a part of the value, each part stays where it is counted.
    if (changes.empty() || freed != held) return;
    // The sender got back what the handlers added and not what they took out: both go to it.
    // A handler's addition goes back to it; what a handler took out was given to it as it went,
    // which a budget at 0 can only have taken in part, so it is not charged again.
    int64_t added = 0;
    for (const auto& [index, bytes] : changes) {
        if (bytes > 0) engine::world::under_mod_budget(world, index, [&] { rune::memory::charge(-bytes); });
        added += bytes;
    }
    for_sender([&] { rune::memory::charge(added); });
}

void ModRunner::update(engine::world::World& world, double dt) {
    if (std::optional<std::string> request = std::exchange(world.open_experience_request, std::nullopt))
        switch_experience(world, *request);
    std::vector<std::pair<std::string, bool>> changes = std::exchange(world.always_on_changes, {});
    if (settings) {
        for (const auto& [name, on] : changes) {
            const bool before = settings->is_enabled(name);
            settings->record_toggle(name, on);
            if (const bool after = settings->is_enabled(name); after != before) apply_enabled(world, name, after);
        }
    }

    const auto now = std::chrono::steady_clock::now();
    const bool rescanned = !last_scan || now - *last_scan >= 250ms;
    if (rescanned) {
        last_scan = now;
        scan();
        installed_.clear();
        scan_cache_->entry_exists.assign(mods.size(), false);
        for (std::size_t index = 0; index < mods.size(); ++index) {
            if (!mod_runtime::is_existing_file(mods[index].entry_file)) continue;
            scan_cache_->entry_exists[index] = true;
            installed_.push_back(mods[index].name);
        }
        report_missing_mods();
    }
    const std::uint32_t fixed_steps = take_fixed_steps(accumulator, dt);

    for (auto& [index, message] : std::exchange(world.mod_failures, {}))
        if (index < mods.size() && mods[index].compiled) {
            enter_mod(index, world);
            mods[index].fail_call(world, message);
        }
    publish(world);
    std::vector<bool> active;
    active.reserve(mods.size());
    for (const RunningMod& mod : mods) active.push_back(is_active(mod.name));

    for (std::size_t index = 0; index < mods.size(); ++index) {
        enter_mod(index, world);
        if (active[index]) run_mod_frame(index, world, rescanned, fixed_steps, dt);
    }
    deliver_events(world);
}

}  // namespace scripting
