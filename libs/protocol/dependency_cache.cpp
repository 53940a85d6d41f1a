/*
 * Keeps locked dependency packages on disk in files named by their content hash. Writing checks
 * the package against its lock entry, fills a temporary file and renames it; reading parses the
 * file and runs the same check again, so a damaged or swapped file counts as absent.
 * has_dependency_cache first asks a process-wide list of files that already passed, and goes
 * through the full read only when the file, name or lock entry is not in it.
 */
#include "protocol/dependency_cache.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "base/file_stamp.h"
#include "base/files.h"
#include "base/uuid.h"
#include "protocol/names.h"
#include "protocol/package_limits.h"

namespace protocol {
namespace {

// A cache file as it was when it passed the lock check against `locked` for `name`.
struct TrustedFile {
    std::filesystem::path path;
    // Part of the comparison, so a file whose stamp has changed no longer matches its remembered
    // entry.
    base::FileStamp stamp;
    std::string name;
    LockedDependency locked;
    bool operator==(const TrustedFile&) const = default;
};

// Shared by every thread that loads mods; enough for the dependencies of many mods, the
// oldest forgotten first.
class TrustedFiles {
public:
    bool contains(const TrustedFile& file) {
        std::lock_guard lock(mutex_);
        return std::ranges::find(files_, file) != files_.end();
    }
    void add(TrustedFile file) {
        std::lock_guard lock(mutex_);
        // The front is the entry added first; a lookup does not move an entry back, so age counts
        // from when it was added, not from its last use.
        if (files_.size() >= kCapacity) files_.erase(files_.begin());
        files_.push_back(std::move(file));
    }

private:
    static constexpr size_t kCapacity = 512;
    std::mutex mutex_;
    std::vector<TrustedFile> files_;
};

TrustedFiles& trusted_files() {
    static TrustedFiles files;
    return files;
}

}  // namespace

std::optional<std::filesystem::path> dependency_cache_path(const std::filesystem::path& mod_folder,
                                                           const LockedDependency& locked) {
    // The hash becomes a file name, so this check also keeps separators and dots out of the path.
    if (!is_hex_digest(locked.hash)) return std::nullopt;
    return mod_folder / dependency_cache_folder / (locked.hash + ".json");
}

base::Status write_dependency_cache(const std::filesystem::path& mod_folder, std::string_view name,
                                    const LockedDependency& locked, const DownloadPackage& download) {
    TRY_VOID(verify_locked_package(locked, name, download));
    const auto target = dependency_cache_path(mod_folder, locked);
    if (!target) return base::fail("invalid dependency hash");
    const std::filesystem::path folder = target->parent_path();

    std::error_code ec;
    // symlink_status does not follow links, so a link in the folder's place is refused even when
    // it points to a directory. A folder that does not exist yet passes and is created below.
    const auto status = std::filesystem::symlink_status(folder, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status))
        return base::fail("dependency cache must be an ordinary directory");
    std::filesystem::create_directories(folder, ec);
    if (ec) return base::fail(ec.message());

    // Placed in the target's own folder so that the rename stays within one directory; the random
    // name keeps two writers of the same package from sharing a temporary file.
    const std::filesystem::path temporary = folder / ("." + base::random_uuid_v4() + ".tmp");
    if (auto written = base::write_file_new(temporary, to_json(download)); !written) {
        std::filesystem::remove(temporary, ec);
        return written;
    }
    std::filesystem::rename(temporary, *target, ec);
    if (ec) {
        // Taken before the cleanup, because remove overwrites ec.
        const std::string reason = ec.message();
        std::filesystem::remove(temporary, ec);
        return base::fail(reason);
    }
    return {};
}

std::optional<DownloadPackage> read_dependency_cache(const std::filesystem::path& mod_folder, std::string_view name,
                                                     const LockedDependency& locked) {
    const auto path = dependency_cache_path(mod_folder, locked);
    if (!path) return std::nullopt;
    const auto bytes = base::read_file(*path, limits::download_bytes);
    if (!bytes) return std::nullopt;
    auto download = from_json<DownloadPackage>(*bytes);
    // Malformed JSON and a failed lock check give the same empty answer as a missing file; the
    // reason is not passed on.
    if (!download || !verify_locked_package(locked, name, *download)) return std::nullopt;
    return std::move(*download);
}

bool has_dependency_cache(const std::filesystem::path& mod_folder, std::string_view name,
                          const LockedDependency& locked) {
    const auto path = dependency_cache_path(mod_folder, locked);
    if (!path) return false;
    const auto stamp = base::file_stamp(*path);
    if (!stamp) return false;
    // The name and lock entry belong to the key because the check depends on them: a file that
    // passed for one entry must be read again for another.
    TrustedFile file{*path, *stamp, std::string(name), locked};
    if (trusted_files().contains(file)) return true;
    // Stamped before reading: a file replaced in between is only checked once more next time.
    if (!read_dependency_cache(mod_folder, name, locked)) return false;
    trusted_files().add(std::move(file));
    return true;
}

}  // namespace protocol
