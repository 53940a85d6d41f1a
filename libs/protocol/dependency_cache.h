#pragma once
// The dependency cache beside a mod: `.morvic-deps/{hash}.json`, one compact DownloadPackage
// per locked dependency, each written whole to a temporary sibling and renamed into place.
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "protocol/dependencies.h"

namespace protocol {

inline constexpr std::string_view dependency_cache_folder = ".morvic-deps";

// The cache file of a lock entry, or nothing when its hash is not 64 hex digits (no path is
// ever formed from any other text).
std::optional<std::filesystem::path> dependency_cache_path(const std::filesystem::path& mod_folder,
                                                           const LockedDependency& locked);

// Checks `download` against the lock entry, then writes it; nothing is written on failure.
base::Status write_dependency_cache(const std::filesystem::path& mod_folder, std::string_view name,
                                    const LockedDependency& locked, const DownloadPackage& download);

// The cached package when its file exists, reads, and matches the lock entry.
std::optional<DownloadPackage> read_dependency_cache(const std::filesystem::path& mod_folder, std::string_view name,
                                                     const LockedDependency& locked);

// Whether read_dependency_cache would find the package. A file that passed is remembered by
// its path and stamp with the name and entry, so asking again about the unchanged file reads
// nothing (mod loading asks on the main thread every time); a replaced file is checked afresh.
bool has_dependency_cache(const std::filesystem::path& mod_folder, std::string_view name,
                          const LockedDependency& locked);

}  // namespace protocol
