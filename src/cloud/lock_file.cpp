/*
 * Reads and parses a mod folder's lock file, keeping a missing file apart from a broken one.
 * Errors leaving read_lock_file carry the file name, while read_lock_bytes passes on the bare read
 * error.
 */
#include "cloud/lock_file.h"

#include <fmt/format.h>

#include <system_error>

#include "base/files.h"
#include "protocol/package_limits.h"

namespace cloud {

std::string lock_file_error(std::string_view error) { return fmt::format("{}: {}", kLockFileName, error); }

std::optional<base::Result<std::string>> read_lock_bytes(const std::filesystem::path& mod_folder) {
    const std::filesystem::path file = mod_folder / kLockFileName;
    std::error_code error;
    // The status follows symbolic links, so a dangling link counts as no lock file.
    if (!std::filesystem::exists(std::filesystem::status(file, error))) return std::nullopt;
    return base::read_file(file, protocol::limits::dependency_file_bytes);
}

base::Result<protocol::DependencyLock> parse_lock_file(std::string_view bytes) {
    auto lock = protocol::from_json<protocol::DependencyLock>(bytes);
    if (!lock) return base::fail(lock_file_error(lock.error()));
    return std::move(*lock);
}

base::Result<std::optional<protocol::DependencyLock>> read_lock_file(const std::filesystem::path& mod_folder) {
    const auto bytes = read_lock_bytes(mod_folder);
    if (!bytes) return std::nullopt;
    // The prefix is added here for read errors only; parse_lock_file has already added it to its
    // own.
    if (!*bytes) return base::fail(lock_file_error(bytes->error()));
    return TRY(parse_lock_file(**bytes));
}

}  // namespace cloud
