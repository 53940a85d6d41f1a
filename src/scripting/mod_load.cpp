// Loading a mod when its files change: the change stamp, the compile with the mod's module
// sources and the callback shim, then init.
#include <fmt/format.h>

#include <set>

#include "base/files.h"
#include "base/text.h"
#include "engine/world/world.h"
#include "mod_runtime/file_text.h"
#include "protocol/dependencies.h"
#include "rune/value_helpers.h"
#include "scripting/mod_dependencies.h"
#include "scripting/mods.h"
#include "scripting/scan_cache.h"
#include "sys/dir_entries.h"
#include "sys/log.h"

namespace scripting {
namespace fs = std::filesystem;
namespace {

constexpr uint32_t kClientApiVersion = 1;

std::optional<fs::file_time_type> modified(const fs::path& path) {
    std::error_code ec;
    const fs::file_time_type time = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return time;
}

void newest(std::optional<fs::file_time_type>& stamp, std::optional<fs::file_time_type> time) {
    if (time && (!stamp || *time > *stamp)) stamp = time;
}

// Script files in subfolders are the mod's modules, so they count as well; other files count
// only directly in the folder, as before. Links are followed, so each real folder is walked
// once: a link back to the mod's own folder must not send the walk round for ever. `watch`
// collects the folders listed and the files counted, for the next rescan.
void newest_in(const fs::path& folder, bool top, std::optional<fs::file_time_type>& stamp, bool& listed,
               StampWatch& watch, std::set<fs::path>& walked) {
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    if (ec || !walked.insert(real).second) return;
    base::Result<std::vector<sys::DirEntry>> entries = sys::read_dir_entries(folder);
    if (!entries) return;
    listed = true;
    watch.folders.emplace_back(folder, fs::file_time_type());
    for (const sys::DirEntry& entry : *entries) {
        if (entry.name.starts_with('.')) continue;
        if (entry.is_folder) {
            newest_in(entry.path, false, stamp, listed, watch, walked);
        } else if (top || entry.path.extension() == ".rn") {
            newest(stamp, modified(entry.path));
            watch.files.push_back(entry.path);
        }
    }
}

// The stamp from the files a watch kept, when none of its folders changed since.
std::optional<std::optional<fs::file_time_type>> watched_stamp(ScanCache& cache, const StampWatch& watch) {
    if (watch.folders.empty()) return std::nullopt;
    for (const auto& [folder, time] : watch.folders)
        if (cache.settled_time(folder) != time) return std::nullopt;
    std::optional<fs::file_time_type> stamp;
    for (const fs::path& file : watch.files) newest(stamp, modified(file));
    return stamp;
}

std::optional<fs::file_time_type> change_stamp(const RunningMod& mod, ScanCache& cache, std::size_t index) {
    if (!mod.is_folder) return modified(mod.entry_file);
    StampWatch& watch = cache.stamps[index];
    if (std::optional<std::optional<fs::file_time_type>> kept = watched_stamp(cache, watch)) return *kept;
    watch = {};
    std::optional<fs::file_time_type> stamp;
    bool listed = false;
    std::set<fs::path> walked;
    newest_in(mod.path, true, stamp, listed, watch, walked);
    // Times read after the listing: a folder that changes meanwhile is listed again next time.
    for (auto& [folder, time] : watch.folders) {
        std::optional<fs::file_time_type> settled = cache.settled_time(folder);
        if (!settled) {
            watch = {};
            break;
        }
        time = *settled;
    }
    if (!listed) watch = {};
    return listed ? stamp : std::nullopt;
}

// A client API newer than this one, from the mod's morvic.json; a missing or broken manifest
// asks for nothing.
base::Status check_client_api(const fs::path& mod_path) {
    base::Result<std::string> bytes = base::read_file(mod_path / "morvic.json");
    if (!bytes) return {};
    base::Result<protocol::DependencyManifest> manifest = protocol::from_json<protocol::DependencyManifest>(*bytes);
    if (!manifest || !manifest->api_version || *manifest->api_version <= kClientApiVersion) return {};
    return base::fail(fmt::format("mod requires client API v{}, but this Morvic supports up to v{}",
                                  *manifest->api_version, kClientApiVersion));
}

base::Result<mod_runtime::CompiledMod> compile_mod(const RunningMod& mod, base::Result<std::string> entry_text,
                                                   const fs::path& mods_dir, const ScriptContext& context) {
    TRY_VOID(check_client_api(mod.path));
    install_mod_dependencies(mod.path);
    const mod_runtime::ModSources sources = mod_runtime::mod_sources(mods_dir, mod.path);
    if (!entry_text) return base::fail(fmt::format("{}: {}", mod.entry_file.string(), entry_text.error()));
    auto compile_text = [&](std::string text) {
        rune::Source entry =
            mod_runtime::add_source(base::to_valid_utf8(mod.entry_file.native()), std::move(text), mod.entry_file);
        mod_runtime::ModSourcesLoader loader(sources);
        return mod_runtime::compile(context, std::move(entry), &loader);
    };
    base::Result<mod_runtime::CompiledMod> compiled = compile_text(*entry_text + std::string(kCallbackShim));
    if (compiled) return compiled;
    // A block left open at the end of the file runs on into the shim, whose lines the author
    // never sees: the author's text alone gives the same faults at places within the file. A
    // fault of the two together (a name the shim takes too) is reported as it was found.
    base::Result<mod_runtime::CompiledMod> alone = compile_text(std::move(*entry_text));
    return alone ? std::move(compiled) : std::move(alone);
}

}  // namespace

void ModRunner::check_and_load(std::size_t index, engine::world::World& world) {
    RunningMod& mod = mods[index];
    if (!scan_cache_) scan_cache_ = std::make_shared<ScanCache>();
    // This frame's rescan just looked: each entry file is asked of the system once.
    const bool exists = index < scan_cache_->entry_exists.size() ? scan_cache_->entry_exists[index]
                                                                 : mod_runtime::is_existing_file(mod.entry_file);
    if (!exists) {
        if (mod.stamp) {
            unload(mod, world, index);
            sys::log_info(fmt::format("[{}] unloaded", sys::log_name(mod.name)));
        }
        return;
    }
    const std::optional<fs::file_time_type> stamp = change_stamp(mod, *scan_cache_, index);
    if (!stamp || stamp == mod.stamp) return;
    // Stored first, so that a load that fails is not tried again until the files change.
    mod.stamp = stamp;
    world.remove_mod(index);
    mod.state = rune::Value();
    load(index, world);
}

void ModRunner::load(std::size_t index, engine::world::World& world) {
    RunningMod& mod = mods[index];
    const std::string tag = fmt::format("mod {}", mod.name);
    base::Result<std::string> entry_text = mod_runtime::read_text(mod.entry_file);
    // An unreadable entry declares nothing; the compile step reports why it can't be read.
    mod.arities = mod_runtime::function_arities(entry_text ? std::string_view(*entry_text) : std::string_view());
    base::Result<mod_runtime::CompiledMod> compiled = compile_mod(mod, std::move(entry_text), mods_dir, context);
    if (!compiled) {
        sys::log_problem(tag, compiled.error());
        mod.compiled.reset();
        mod.sources.reset();
        return;
    }
    sys::clear_problem(tag);
    sys::log_info(fmt::format("[{}] loaded", sys::log_name(mod.name)));
    mod.sources = std::move(compiled->sources);
    mod.compiled = std::move(*compiled);
    world.memory_kept[index] = 0;
    if (std::optional<rune::Value> state = mod.call_entry(*output, world, "init", {})) mod.state = std::move(*state);
    if (mod.loaded()) world.events.push_back({"mod_loaded", rune::make_string(mod.name), std::nullopt});
}

}  // namespace scripting
