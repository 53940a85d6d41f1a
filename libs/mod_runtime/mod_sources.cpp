/*
 * Finds the source of a module that a script declares and wraps the return expressions of each
 * script text on its way to the compiler. mod_sources or package_sources first builds a ModSources
 * with the folders and locked dependencies, and load_module then searches it without changing it.
 * The first match wins, and a file that exists but cannot be read ends the search with its own
 * error instead of passing on to the next folder.
 */
#include "mod_runtime/mod_sources.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "base/files.h"
#include "mod_runtime/file_text.h"
#include "mod_runtime/locked_dependencies.h"
#include "mod_runtime/return_fixup.h"

namespace mod_runtime {
namespace {

namespace fs = std::filesystem;

fs::path without_trailing_separator(const fs::path& path) {
    // `mods/a/` has an empty filename and its parent is `mods/a`. Left as it is, the mod folder
    // would be taken for its own parent in the namespace lookup.
    return path.has_filename() || !path.has_parent_path() ? path : path.parent_path();
}

fs::path parent_or_self(const fs::path& path) {
    const fs::path parent = path.parent_path();
    // A single relative name has no parent; the path itself is kept so that later joins do not
    // start from an empty path.
    return parent.empty() ? path : parent;
}

std::optional<fs::path> namespace_folder_of(const fs::path& mod_folder) {
    const fs::path parent = mod_folder.parent_path();
    // `mods/@me/game` gives `mods/@me`, while `mods/game` gives nothing.
    if (base::path_to_utf8(parent.filename()).starts_with('@')) return parent;
    return std::nullopt;
}

ModSources sources_in(const fs::path& mods_folder, const fs::path& mod_folder) {
    ModSources sources;
    sources.mods_folder = mods_folder;
    sources.builtin_folder = mods_folder / "@morvic";
    sources.namespace_folder = namespace_folder_of(mod_folder);
    return load_locked_dependencies(std::move(sources), mod_folder);
}

fs::path with_script_extension(fs::path path) { return path.replace_extension("rn"); }

std::string module_key(const fs::path& path) {
    std::string text = base::path_to_utf8(path);
    // The keys of dependency_modules are built with '/', so a path written with backslashes would
    // not be found among them.
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string wrapped(std::string_view text) {
    auto rewritten = wrap_return_expressions(text);
    return rewritten ? std::move(*rewritten) : std::string(text);
}

// The module `base` as a folder holding mod.rn, else as base.rn; nothing when neither exists.
std::optional<base::Result<rune::Source>> module_file(const fs::path& base) {
    // mod.rn is tried first, so the folder wins when both `a/mod.rn` and `a.rn` exist.
    for (const fs::path& candidate : {base / "mod.rn", with_script_extension(base)})
        if (is_existing_file(candidate)) return add_module_file(candidate);
    return std::nullopt;
}

}  // namespace

ModSources mod_sources(const fs::path& mods_folder, const fs::path& mod_folder) {
    return sources_in(mods_folder, without_trailing_separator(mod_folder));
}

ModSources package_sources(const fs::path& mod_folder) {
    const fs::path folder = without_trailing_separator(mod_folder);
    const auto namespace_folder = namespace_folder_of(folder);
    // In a namespace the mods folder lies two levels up, so `mods/@me/game` gives `mods`;
    // otherwise it is the direct parent.
    return sources_in(namespace_folder ? parent_or_self(*namespace_folder) : parent_or_self(folder), folder);
}

base::Result<rune::Source> load_module(const ModSources& sources, const fs::path& root,
                                       std::span<const std::string> names) {
    fs::path relative;
    for (const std::string& name : names) {
        if (name.empty()) return base::fail("unsupported module name");
        relative /= name;
    }
    if (sources.load_error) return base::fail(*sources.load_error);

    for (const fs::path& candidate : {relative / "mod.rn", with_script_extension(relative)}) {
        const std::string key = module_key(candidate);
        // The key serves as the source's name and path too, since the text comes from a package
        // and not from a file of its own.
        if (auto found = sources.dependency_modules.find(key); found != sources.dependency_modules.end())
            return rune::Source(key, wrapped(found->second), fs::path(key));
    }

    // For the root `game/main.rn` and the names a and b this is `game/a/b`.
    const fs::path base = root.parent_path() / relative;
    if (auto found = module_file(base)) return std::move(*found);
    if (sources.has_lock)
        return base::fail(fmt::format("module {} is not in this game or its locked dependencies",
                                      base::path_to_utf8(relative)));

    // The first name is taken as a namespace: a, b, c is sought as `@a/b/c` in the mods folder.
    // When nothing is found there, the search goes on below.
    if (names.size() > 1) {
        fs::path other = sources.mods_folder / fmt::format("@{}", names[0]);
        std::error_code ec;
        if (fs::is_directory(other, ec)) {
            for (size_t i = 1; i < names.size(); ++i) other /= names[i];
            if (auto found = module_file(other)) return std::move(*found);
        }
    }
    if (sources.namespace_folder)
        if (auto found = module_file(*sources.namespace_folder / relative)) return std::move(*found);
    if (auto found = module_file(sources.builtin_folder / relative)) return std::move(*found);
    // Names the place in the mod's own files, whichever other folders were searched.
    return base::fail(fmt::format("file not found: {}", base::path_to_utf8(base)));
}

base::Result<rune::Source> add_module_file(const fs::path& path) {
    auto text = read_text(path);
    if (!text) return base::fail(fmt::format("{}: {}", base::path_to_utf8(path), text.error()));
    return rune::Source(base::path_to_utf8(path), wrapped(*text), path);
}

rune::Source add_source(std::string name, std::string_view text, std::optional<fs::path> path) {
    return rune::Source(std::move(name), wrapped(text), std::move(path));
}

}  // namespace mod_runtime
