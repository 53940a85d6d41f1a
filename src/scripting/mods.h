#pragma once
// The mod manager: every mod found in the mods folder, kept for the whole run. A mod's place
// in `mods` is its mod index, the owner of everything it makes in the World, so the list only
// ever grows.
//
// Where each part of ModRunner lives:
//   mods.cpp         construction, enabling, experiences, unloading
//   mod_scan.cpp     `scan`: the mods folder read into `mods`
//   mod_load.cpp     `load` and `check_and_load`: a mod compiled and started (its
//                    dependencies installed through app/mod_dependencies.cpp)
//   mod_update.cpp   `update`: each frame's rescan, events, mod frames and the publish
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "mod_runtime/compile.h"
#include "mod_runtime/function_arities.h"
#include "rune/source.h"
#include "rune/value.h"
#include "scripting/context.h"
#include "scripting/workspace_settings.h"
#include "sys/log.h"

namespace engine::world {
struct World;
}

namespace scripting {

struct ScanCache;

inline constexpr double kFixedStep = 1.0 / 60.0;
inline constexpr double kMaxAccumulated = 1.0 / 15.0;

// Adds dt (a negative or NaN dt counts as 0) to the accumulator, capped at 1/15 s, and takes
// out as many whole fixed steps as it holds; returns their count.
std::uint32_t take_fixed_steps(double& accumulator, double dt);

// The callbacks appended to every mod's main script, so that callback values run under the
// mod's own time limit.
inline constexpr std::string_view kCallbackShim =
    "\n\n// Added by Morvic: runs callbacks.\n"
    "pub fn __morvic_callback0(f) { f() }\n"
    "pub fn __morvic_callback1(f, a) { f(a) }\n";

struct RunningMod {
    std::string name;  // "racer", or "@arcade/racer" inside a namespace folder
    std::filesystem::path path;    // the mod's folder, or its single .rn file
    std::filesystem::path parent;  // the mods folder or a namespace folder
    std::filesystem::path entry_file;
    rune::Value state;  // what init returned; handed to every later entry call
    mod_runtime::FunctionArities arities;
    std::optional<mod_runtime::CompiledMod> compiled;  // present exactly while loaded
    std::optional<rune::Sources> sources;  // of the last good compile, for error locations
    std::optional<std::filesystem::file_time_type> stamp;
    bool is_folder = false;

    bool loaded() const { return compiled.has_value(); }

    // Calls an entry point with at most as many arguments as it declares; nothing when the
    // mod is not loaded, has no such function, or the call failed (which unloads it).
    std::optional<rune::Value> call_entry(OutputCapture& output, engine::world::World& world, std::string_view name,
                                          std::vector<rune::Value> args);
    // Calls an entry point with `data` and the mod's state. The arguments are moved in, never
    // copied from a braced list, so that no copy outlives the call: what the call measured of
    // `data` goes back to the mod's budget with its last reference, and a mod that the call
    // stops lets go of its state at once.
    std::optional<rune::Value> call_with_state(OutputCapture& output, engine::world::World& world,
                                               std::string_view name, rune::Value data);
    // Runs a callback value the mod handed over earlier; a failure unloads the mod.
    void run_callback(OutputCapture& output, engine::world::World& world, std::string_view label,
                      rune::Value callback, std::optional<rune::Value> argument);
    // Logs each line the mod printed.
    void flush_output(OutputCapture& output) const;
    // Logs the failure under the mod's tag, removes what it owns from the World and unloads it
    // until its files change.
    void fail_call(engine::world::World& world, std::string_view message);
    // Lets go of the mod's state and VM, and with them every value the mod made (mod `index`
    // of the World then keeps nothing).
    void release(engine::world::World& world, std::size_t index);
};

class ModRunner {
public:
    // `builtin`, when given, is a folder whose "@morvic" mods run beside those of `mods_dir`,
    // read where they are; a mod of the same name in `mods_dir` wins.
    static base::Result<ModRunner> create(const std::filesystem::path& mods_dir,
                                          std::optional<std::filesystem::path> builtin = std::nullopt);

    void scan();
    void start_default_experience(engine::world::World& world, const std::filesystem::path& saves);
    void switch_experience(engine::world::World& world, std::string_view name);
    void set_enabled(engine::world::World& world, std::string_view name, bool on);
    void apply_enabled(engine::world::World& world, std::string_view name, bool on);
    bool is_active(std::string_view name) const;
    void unload(RunningMod& mod, engine::world::World& world, std::size_t index);
    void update(engine::world::World& world, double dt);

    // Makes the next update rescan the mods folder (after the editor saved or deleted a file).
    void rescan_soon() { last_scan.reset(); }

    std::filesystem::path mods_dir;
    std::optional<std::filesystem::path> builtin_dir;
    std::vector<RunningMod> mods;
    std::optional<WorkspaceSettings> settings;
    std::optional<std::filesystem::path> saves_dir;
    std::optional<std::chrono::steady_clock::time_point> last_scan;
    ScriptContext context;
    std::shared_ptr<OutputCapture> output;
    std::set<std::string, std::less<>> disabled;
    double accumulator = 0;

private:
    void check_and_load(std::size_t index, engine::world::World& world);
    void load(std::size_t index, engine::world::World& world);
    void publish(engine::world::World& world);
    void run_mod_frame(std::size_t index, engine::world::World& world, bool rescanned, std::uint32_t fixed_steps,
                       double dt);
    void deliver_events(engine::world::World& world);
    // What each handler of a broadcast event changed in its value, in bytes, by mod index.
    using EventChanges = std::vector<std::pair<std::size_t, int64_t>>;
    // Lets go of a broadcast event's value, which holds `held` bytes after its handlers made
    // `changes`, giving each share back to the budget that it counts on.
    void let_go_of_event(engine::world::World& world, std::optional<std::size_t> sender,
                         rune::Value value, int64_t held, const EventChanges& changes);
    void enter_mod(std::size_t index, engine::world::World& world) const;
    // The folder that holds the experience `name`: the built-in folder for a built-in one that
    // the mods folder lacks.
    std::filesystem::path experience_root(std::string_view name) const;
    // The names of the running experience's `mods:` line that no installed mod has, as one
    // problem of its morvic.md, logged again only when what it says changes.
    void report_missing_mods();

    std::vector<std::string> installed_;  // mods whose entry file exists, as of the last scan
    sys::Problem missing_mods_;           // the problem report_missing_mods last raised
    std::shared_ptr<ScanCache> scan_cache_;  // what a rescan reuses while the folders stay unchanged
};

}  // namespace scripting
