#pragma once
// A World with one mod folder "bench" in a fresh mods folder, and a script compiled against
// the app's own context whose functions run with that World lent, as a mod's calls run.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/world/script_access.h"
#include "mod_runtime/compile.h"
#include "mod_runtime/mod_sources.h"
#include "scripting/context.h"

class ScriptWorld {
public:
    explicit ScriptWorld(std::string_view script) {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvic-bench-XXXXXX").string();
        mods = mkdtemp(pattern.data());
        std::filesystem::create_directories(folder());
        world.folders.mods = mods;
        world.folders.running_parent = mods;
        world.folders.running_mod = folder();
        auto context = scripting::build_context(std::make_shared<scripting::OutputCapture>());
        compiled = std::move(*mod_runtime::compile(*context, mod_runtime::add_source("main", script, std::nullopt), nullptr));
    }
    ~ScriptWorld() { std::filesystem::remove_all(mods); }
    ScriptWorld(const ScriptWorld&) = delete;
    ScriptWorld& operator=(const ScriptWorld&) = delete;

    // The mod's folder, where its models go.
    std::filesystem::path folder() const { return mods / "bench"; }

    // A function's value; a failing call ends the benchmark, as its figure would mean nothing.
    rune::Value call(std::string_view f, std::vector<rune::Value> args = {}) {
        auto result = engine::world::with_lent_world(world, [&] { return compiled.vm->call_path(f, std::move(args)); });
        if (!result) std::abort();
        return *result;
    }

    std::filesystem::path mods;
    engine::world::World world;
    mod_runtime::CompiledMod compiled;
};
