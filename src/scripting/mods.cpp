// The mod manager's record keeping: making it, switching experiences, switching mods on and
// off, unloading.
#include "scripting/mods.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/paths.h"
#include "engine/world/script_access.h"
#include "engine/world/world.h"
#include "rune/value_helpers.h"
#include "scripting/experience_info.h"
#include "scripting/experiences.h"
#include "sys/dir_entries.h"
#include "sys/log.h"

namespace scripting {

// With 1/60 s steps, the 1/15 s cap allows at most 4 steps a call. A dt of 0.5 on an empty
// accumulator gives 4 steps and drops the rest, so a long stall is not caught up later.
std::uint32_t take_fixed_steps(double& accumulator, double dt) {
    // Every comparison with NaN is false, so the negated test catches NaN as well as negative
    // values.
    if (!(dt > 0)) dt = 0;
    accumulator = std::min(accumulator + dt, kMaxAccumulated);
    // A tiny tolerance keeps 1/30 s from counting as 1.999... steps.
    const auto steps = static_cast<std::uint32_t>(std::floor(accumulator / kFixedStep + 1e-9));
    // The tolerance can count a step that is a hair short of whole; without the clamp the
    // remainder would then go below zero.
    accumulator = std::max(accumulator - steps * kFixedStep, 0.0);
    return steps;
}

// Finds the mods but starts none of them: compiling waits for the first update, which has the
// World that a mod needs.
base::Result<ModRunner> ModRunner::create(const std::filesystem::path& mods_dir,
                                          std::optional<std::filesystem::path> builtin) {
    ModRunner runner;
    runner.output = std::make_shared<OutputCapture>();
    runner.context = TRY(build_context(runner.output));
    // Read here only to report a failure, since a scan passes over a folder it cannot read and
    // would leave an empty list.
    if (base::Result<std::vector<sys::DirEntry>> listing = sys::read_dir_entries(mods_dir); !listing)
        return base::fail(fmt::format("reading {}: {}", mods_dir.string(), listing.error()));
    runner.mods_dir = mods_dir;
    runner.builtin_dir = std::move(builtin);
    runner.scan();
    return runner;
}

// The saves folder is set first because switch_experience does nothing without it. A failed switch
// leaves settings as they were, so settings still empty afterwards means that the recorded
// experience could not be opened, and home is tried.
void ModRunner::start_default_experience(engine::world::World& world, const std::filesystem::path& saves) {
    saves_dir = saves;
    const std::string name = read_current_experience(saves);
    switch_experience(world, name);
    if (!settings && name != kHomeExperience) switch_experience(world, kHomeExperience);
}

void ModRunner::switch_experience(engine::world::World& world, std::string_view name) {
    if (!saves_dir) return;
    // Script text reaches this name, so it must stay inside the mods folder.
    std::optional<WorkspaceSettings> next;
    if (base::safe_relative_path(name))
        next = WorkspaceSettings::experience_mods(experience_root(name), *saves_dir, name);
    // An unsafe name and an unknown one both end here, before anything has changed, so the running
    // experience carries on.
    if (!next) {
        sys::log_problem("experiences",
                         fmt::format("there's no experience called {} (a mod folder with a morvic.md)", sys::log_name(name)));
        return;
    }
    // Taken before settings are replaced, because is_active answers from them. A mod that is on
    // both before and after is left alone and keeps its state.
    std::vector<bool> was_active;
    for (const RunningMod& mod : mods) was_active.push_back(is_active(mod.name));
    settings = std::move(next);
    for (ExperienceInfo& info : list_experiences(mods_dir, builtin_dir))
        if (info.name.starts_with("@morvic/") && info.name != name) settings->played_alone.insert(std::move(info.name));
    for (std::size_t i = 0; i < mods.size(); ++i) {
        const bool now_active = settings->is_enabled(mods[i].name);
        if (now_active && !was_active[i]) mods[i].stamp.reset();
        if (!now_active && was_active[i]) unload(mods[i], world, i);
    }
    record_experience(*saves_dir, name);
    sys::log_info(fmt::format("experience: {}", sys::log_name(name)));
    // With no sender, this counts on no mod's budget. A switch made at the start of update reaches
    // the loaded mods at the end of that same frame.
    world.events.push_back({"experience", rune::make_string(std::string(name)), std::nullopt});
    // Mods are checked and loaded only in a frame that rescans, so a newly active mod would
    // otherwise wait up to 250 ms.
    last_scan.reset();
}

// Reads installed_, so update refills that list first. Without settings the new problem is empty,
// which clears an earlier one.
void ModRunner::report_missing_mods() {
    sys::Problem now;
    if (settings) {
        now.tag = fmt::format("{}/morvic.md", settings->experience);
        for (const std::string& name : settings->mods)
            if (name != "*" && name != "*mine" && std::ranges::find(installed_, name) == installed_.end())
                now.message += fmt::format("{}no mod called {}", now.message.empty() ? "" : "\n", sys::log_name(name));
    }
    if (now == missing_mods_) return;
    // Cleared under the old tag, which names the previous experience after a switch.
    if (!missing_mods_.message.empty()) sys::clear_problem(missing_mods_.tag);
    if (!now.message.empty()) sys::log_problem(now.tag, now.message);
    missing_mods_ = std::move(now);
}

std::filesystem::path ModRunner::experience_root(std::string_view name) const {
    std::error_code error;
    // The error code keeps a failed check from throwing; it counts as "not a directory" and leads
    // to the built-in folder.
    if (builtin_dir && name.starts_with("@morvic/") && !std::filesystem::is_directory(mods_dir / name, error))
        return *builtin_dir;
    return mods_dir;
}

// Without an experience, the disabled set holds the switches. Either way, a request that changes
// nothing returns early, so a running mod is not restarted.
void ModRunner::set_enabled(engine::world::World& world, std::string_view name, bool on) {
    if (settings) {
        if (settings->is_enabled(name) == on) return;
        settings->set_mode(name, on);
    } else if (on) {
        const auto it = disabled.find(name);
        if (it == disabled.end()) return;
        disabled.erase(it);
    } else if (!disabled.emplace(name).second) {
        return;
    }
    apply_enabled(world, name, on);
}

void ModRunner::apply_enabled(engine::world::World& world, std::string_view name, bool on) {
    const auto it = std::ranges::find(mods, name, &RunningMod::name);
    if (it != mods.end()) {
        if (on) {
            sys::log_info(fmt::format("[{}] enabled", sys::log_name(name)));
            it->stamp.reset();
        } else {
            unload(*it, world, std::size_t(it - mods.begin()));
            sys::log_info(fmt::format("[{}] disabled", sys::log_name(name)));
        }
    }
    last_scan.reset();
}

bool ModRunner::is_active(std::string_view name) const {
    return settings ? settings->is_enabled(name) : !disabled.contains(name);
}

// The mod keeps its place in the list, since other mods are known by their index. Only its World
// entries, state and VM go.
void ModRunner::unload(RunningMod& mod, engine::world::World& world, std::size_t index) {
    sys::clear_problem(fmt::format("mod {}", mod.name));
    world.remove_mod(index);
    mod.release(world, index);
    mod.stamp.reset();
}

}  // namespace scripting
