/*
 * Compiles one main file whose modules are answered by the loader: it looks in the overlay first
 * and passes on to the mod loader only when neither possible file of the module has an entry.
 * compile_in_mod sets up the sources and the loader for a single compilation, then turns the
 * diagnostics into separate error texts.
 */
#include "scripting/changes_source_loader.h"

#include <fmt/format.h>

#include "base/files.h"
#include "scripting/diagnostic_text.h"

namespace scripting {

std::expected<rune::Source, std::string> ChangesSourceLoader::load(const std::optional<std::filesystem::path>& root,
                                                                   std::span<const std::string> item, rune::Span) {
    std::filesystem::path base = root ? root->parent_path() : std::filesystem::path();
    for (const std::string& name : item)
        if (!name.empty()) base /= name;
    // For the root mods/a/mod.rn and the item "b", the candidates are mods/a/b/mod.rn and then
    // mods/a/b.rn.
    for (std::filesystem::path candidate : {base / "mod.rn", std::filesystem::path(base).replace_extension("rn")}) {
        const std::string key = path_key(candidate);
        const auto changed = overlay_.find(key);
        if (changed == overlay_.end()) continue;
        // Stops here instead of asking the disk, where the deleted file may still exist and would
        // be compiled.
        if (!changed->second)
            return std::unexpected(fmt::format("{} is deleted by this change", base::path_to_utf8(candidate)));
        loaded_.push_back(key);
        return mod_runtime::add_source(key, *changed->second, std::move(candidate));
    }
    auto found = mod_runtime::load_module(roots_, root.value_or(std::filesystem::path()), item);
    if (found && found->path()) loaded_.push_back(path_key(*found->path()));
    return found;
}

CompileOutcome compile_in_mod(const rune::Context& context, const std::filesystem::path& mods_dir,
                              const std::filesystem::path& mod_folder, const std::filesystem::path& main_file,
                              std::string_view text, const ChangeOverlay& overlay) {
    rune::Sources sources;
    sources.add(mod_runtime::add_source(path_key(main_file), text, main_file));
    const mod_runtime::ModSources roots = mod_runtime::mod_sources(mods_dir, mod_folder);
    ChangesSourceLoader loader(roots, overlay);
    rune::Diagnostics diagnostics;
    CompileOutcome outcome;
    if (!rune::compiler::compile(sources, context, diagnostics, &loader)) {
        const std::string written = diagnostics_text(diagnostics, sources);
        outcome.errors = error_texts(written, true);
        // Callers take an empty error list as success, so a failure whose text yields no separate
        // errors is kept whole.
        if (outcome.errors.empty()) outcome.errors.push_back(written);
    }
    outcome.loaded = loader.loaded();
    return outcome;
}

}  // namespace scripting
