#pragma once
// The walk of a mod folder into a package: hidden and excluded entries skipped, links and
// paths a package may not hold refused, and each file sorted into the inline files (Base64)
// or the assets (digest and size only) while the package limits are kept. Every message
// names the file by its package path and says what to do.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "protocol/package.h"

namespace cloud::publish {

// What a walk has gathered so far; it only grows.
struct PackageContents {
    std::vector<protocol::PackageFile> files;
    std::vector<protocol::PackageAsset> assets;
    uint64_t file_bytes = 0;   // raw bytes of `files`, before Base64
    uint64_t asset_bytes = 0;  // bytes of `assets`, as hashed
};

// Walks `start` (the mod folder `root` or a folder below it) depth first and adds every file
// found. The first failure ends the walk; what was added before it stays in `contents`.
base::Status check_package_paths(const std::filesystem::path& root, const std::filesystem::path& start,
                                 PackageContents& contents, std::span<const std::string> exclusions);

// Checks one file against the limits and adds it under `package_path`: an asset when the path
// lies under "assets/" and is not a ".rn" script, else an inline file.
base::Status check_package_limits(const std::filesystem::path& file, std::string package_path,
                                  PackageContents& contents);

// The rest of `path` after `root`, compared component by component; none when `path` does not
// lie below `root`.
std::optional<std::filesystem::path> path_below(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace cloud::publish
