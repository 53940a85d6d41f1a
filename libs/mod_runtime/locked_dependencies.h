#pragma once
// A mod's locked dependencies: the lock checked against the manifest, every cached package
// against its lock entry, and the packages' scripts stored as modules of the mod.
#include <filesystem>
#include <string>
#include <string_view>

#include "mod_runtime/mod_sources.h"

namespace mod_runtime {

// Never fails: the first problem is kept in `load_error` and reported by every module load.
ModSources load_locked_dependencies(ModSources sources, const std::filesystem::path& mod_folder);

std::string missing_dependency_error(std::string_view name, std::string_view version);

}  // namespace mod_runtime
