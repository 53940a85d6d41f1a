#pragma once
// A mod folder's morvic.lock as the dependency code reads it: whether there is one, its bytes,
// and the lock they hold.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "protocol/dependencies.h"

namespace cloud {

inline constexpr std::string_view kLockFileName = "morvic.lock";

// "morvic.lock: {error}": how a problem with the lock file is shown.
std::string lock_file_error(std::string_view error);

// None when the folder has no lock file (its metadata cannot be read); else its bytes, or the
// read error's own text (also for a file over the 64 KiB that a package's lock may hold).
std::optional<base::Result<std::string>> read_lock_bytes(const std::filesystem::path& mod_folder);

// The lock the bytes hold, or lock_file_error of the parser's text.
base::Result<protocol::DependencyLock> parse_lock_file(std::string_view bytes);

// The folder's lock, none without a lock file; both kinds of failure as lock_file_error.
base::Result<std::optional<protocol::DependencyLock>> read_lock_file(const std::filesystem::path& mod_folder);

}  // namespace cloud
