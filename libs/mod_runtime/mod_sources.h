#pragma once
// The module loader of one mod build: a module a script declares with `mod name;` comes from
// the mod's locked dependencies, then from the mod's own files and, only for a mod without a
// lock, from another namespace's mod, the mod's namespace folder and the built-in mods.
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "rune/source.h"

namespace mod_runtime {

struct ModSources {
    std::filesystem::path mods_folder;
    std::filesystem::path builtin_folder;  // mods_folder / "@morvic"
    std::optional<std::filesystem::path> namespace_folder;
    // "namespace/name/mod.rn" for a package's entry, "namespace/name/{path}" for its other
    // scripts, each to the file's text as cached.
    std::map<std::string, std::string> dependency_modules;
    std::optional<std::string> load_error;  // the first problem with the locked dependencies
    bool has_lock = false;
};

ModSources mod_sources(const std::filesystem::path& mods_folder, const std::filesystem::path& mod_folder);
// The same, with the mods folder derived from where the mod folder sits.
ModSources package_sources(const std::filesystem::path& mod_folder);

// The source of a declared module, or the error the compiler reports at the declaration.
// `root` is the path of the build's entry source; an empty component of the item path is not
// a plain name.
base::Result<rune::Source> load_module(const ModSources& sources, const std::filesystem::path& root,
                                       std::span<const std::string> item_path);

// A script source of a mod file, with its return expressions wrapped; "{path}: {reason}" when
// the file cannot be read as UTF-8 text.
base::Result<rune::Source> add_module_file(const std::filesystem::path& path);

// A script source from a text, with its return expressions wrapped.
rune::Source add_source(std::string name, std::string_view text, std::optional<std::filesystem::path> path);

}  // namespace mod_runtime
