#pragma once
// Compiling one mod with proposed changes laid over its files: the compiler's module loader
// serves changed and deleted modules from the overlay and everything else from the disk.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "mod_runtime/mod_sources.h"
#include "rune/compiler/compile.h"
#include "scripting/change_overlay.h"

namespace scripting {

class ChangesSourceLoader : public rune::compiler::ModuleLoader {
public:
    ChangesSourceLoader(const mod_runtime::ModSources& roots, const ChangeOverlay& overlay)
        : roots_(roots), overlay_(overlay) {}
    std::expected<rune::Source, std::string> load(const std::optional<std::filesystem::path>& root,
                                                  std::span<const std::string> item, rune::Span span) override;

    // Path keys of the modules loaded, in loading order.
    const std::vector<std::string>& loaded() const { return loaded_; }

private:
    const mod_runtime::ModSources& roots_;
    const ChangeOverlay& overlay_;
    std::vector<std::string> loaded_;
};

struct CompileOutcome {
    std::vector<std::string> errors;  // empty when the build succeeds
    std::vector<std::string> loaded;  // path keys of the modules loaded, also when it fails
};

// Compiles `text` as the mod's main file against `context`; nothing is run.
CompileOutcome compile_in_mod(const rune::Context& context, const std::filesystem::path& mods_dir,
                              const std::filesystem::path& mod_folder, const std::filesystem::path& main_file,
                              std::string_view text, const ChangeOverlay& overlay);

}  // namespace scripting
