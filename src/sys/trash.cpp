/*
 * Works out a path under a folder named for the current second and steps aside from names already
 * taken; it creates and moves nothing itself.
 */
#include "sys/trash.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace sys {
namespace fs = std::filesystem;

namespace {

std::uint64_t unix_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return since.count() < 0
               ? 0
               : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

fs::path free_destination(const fs::path& destination) {
    std::error_code error;
    // Looks at the link itself, so a dangling link still counts as taken.
    if (!fs::exists(fs::symlink_status(destination, error))) return destination;
    for (unsigned n = 1;; ++n) {
        // The number goes before the last extension: "a.txt" is followed by "a-1.txt", then
        // "a-2.txt".
        fs::path candidate = destination.parent_path() /
                             (destination.stem().native() + "-" + std::to_string(n) + destination.extension().native());
        if (!fs::exists(fs::symlink_status(candidate, error))) return candidate;
    }
}

}  // namespace

fs::path trash_destination(const fs::path& mods, const fs::path& relative) {
    return free_destination(mods / ".trash" / std::to_string(unix_seconds()) / relative);
}

}  // namespace sys
