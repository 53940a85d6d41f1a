#pragma once
// Rough scans of a mod's scripts for the modules they declare (not the compiler's parser),
// used when publishing to find which other mods a mod pulls in.
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "mod_runtime/mod_sources.h"

namespace mod_runtime {

// Every `mod name;` declaration as a '/'-joined path through the inline modules around it,
// in order of appearance.
std::vector<std::string> declared_modules(std::string_view text);

// Every .rn file below `folder`, skipping entries whose names start with '.'; folders that
// cannot be listed contribute nothing.
std::vector<std::filesystem::path> script_files(const std::filesystem::path& folder);

// "@namespace/name" of every other mod that the mod's scripts declare as a module.
std::set<std::string> referenced_mods(const ModSources& sources, const std::filesystem::path& mod_folder);

}  // namespace mod_runtime
