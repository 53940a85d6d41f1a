/*
 * Fills a mod's dependency cache from packages lying in the same mods folder, and tells whether a
 * locked package is still uncached. The install pass walks the lock, skips cached entries and
 * rebuilds the local folder of each other entry as an upload package, which is written to the
 * cache only if its content hash equals the locked one. The lock check looks at the cache first,
 * runs that pass only when something is missing, then looks again.
 */
#include "cloud/local_dependencies.h"

#include <optional>
#include <string>

#include "base/files.h"
#include "cloud/lock_file.h"
#include "cloud/publish/upload_package.h"
#include "protocol/dependency_cache.h"
#include "protocol/names.h"

namespace cloud {
namespace fs = std::filesystem;
namespace {

// Where the local copies lie: the mods folder, above the mod's namespace folder if it has one.
std::optional<fs::path> mods_root(const fs::path& mod_folder) {
    // Both "mods/@ns/tool" and "mods/tool" give "mods". A bare "tool" has no parent and gives
    // none.
    const fs::path parent = mod_folder.parent_path();
    if (parent.empty()) return std::nullopt;
    if (base::path_to_utf8(parent.filename()).starts_with('@')) return parent.parent_path();
    return parent;
}

bool is_existing_directory(const fs::path& path) {
    // With the error code nothing is thrown; a path whose status cannot be read counts as no
    // directory.
    std::error_code error;
    return fs::is_directory(fs::status(path, error));
}

// The local copy of `name` as the cache would hold it, when its built package is exactly the
// locked content.
std::optional<protocol::DownloadPackage> local_copy(const fs::path& root, const std::string& name,
                                                    const protocol::LockedDependency& locked) {
    const auto parsed = protocol::parse_dependency_name(name);
    if (!parsed) return std::nullopt;
    const fs::path folder = root / base::path_from_utf8("@" + std::string(*parsed));
    if (!is_existing_directory(folder)) return std::nullopt;
    // "ns/tool" splits at its first slash into "ns" and "tool".
    const std::string_view namespace_ = parsed->substr(0, parsed->find('/'));
    const std::string_view package_name = parsed->substr(parsed->find('/') + 1);
    const publish::LocalMod mod{.name = name, .folder = folder, .entry = folder / "mod.rn", .is_folder = true};
    // Built with the locked version; whether the content is the locked one is decided by the hash
    // below.
    auto package = publish::build_upload_package(mod, std::string(package_name), locked.version, {});
    if (!package) return std::nullopt;
    const auto hash = package->content_hash();
    if (!hash || *hash != locked.hash) return std::nullopt;

    protocol::DownloadPackage download;
    download.package = std::move(*package);
    download.revision.project_id = locked.project;
    download.revision.entry = download.package.entry;
    download.revision.release.attribution = {locked.release, name, locked.version, locked.hash};
    const protocol::Account local{.id = "local", .username = std::string(namespace_)};
    download.revision.release.publisher = local;
    download.revision.uploaded_by = local;
    return download;
}

bool any_missing(const fs::path& mod_folder, const protocol::DependencyLock& lock) {
    for (const auto& [name, locked] : lock.packages)
        if (!protocol::has_dependency_cache(mod_folder, name, locked)) return true;
    return false;
}

}  // namespace

base::Status install_dependencies(const fs::path& mod_folder) {
    const std::optional<protocol::DependencyLock> lock = TRY(read_lock_file(mod_folder));
    if (!lock) return {};
    const std::optional<fs::path> root = mods_root(mod_folder);
    // Without a mods folder to search this is still a success, and the entries stay uncached.
    if (!root) return {};
    for (const auto& [name, locked] : lock->packages) {
        if (protocol::has_dependency_cache(mod_folder, name, locked)) continue;
        // A copy that cannot be kept is as good as none.
        if (auto copy = local_copy(*root, name, locked))
            (void)protocol::write_dependency_cache(mod_folder, name, locked, *copy);
    }
    // Success means only that the lock was readable or absent, so a caller that needs every entry
    // cached must check again.
    return {};
}

bool read_mod_lock(const fs::path& mod_folder) {
    const auto lock = read_lock_file(mod_folder);
    if (!lock) return true;
    if (!*lock) return false;
    if (!any_missing(mod_folder, **lock)) return false;
    // This reads the lock from disk a second time, so it can fail although the read above worked.
    if (!install_dependencies(mod_folder)) return true;
    return any_missing(mod_folder, **lock);
}

}  // namespace cloud
