/*
 * Reads a mod's lock, holds the manifest against it and turns each cached package into script
 * modules kept in memory. Control runs from load_locked_dependencies through load to add_package,
 * which either reuses a remembered check or reads, verifies and decodes the cache file. The first
 * failure ends the load and is kept in `load_error`. Modules added before it stay in the map, so a
 * reader must look at the error before the modules.
 */
#include "mod_runtime/locked_dependencies.h"

#include <fmt/format.h>

#include "base/base64.h"
#include "protocol/dependencies.h"
#include "protocol/dependency_cache.h"
#include "protocol/names.h"
#include "protocol/package_limits.h"
#include "protocol/revision.h"
#include "base/file_stamp.h"
#include "base/files.h"
#include "mod_runtime/file_text.h"
#include "mod_runtime/verified_packages.h"

namespace mod_runtime {
namespace {

namespace fs = std::filesystem;

bool path_exists(const fs::path& path) {
    std::error_code ec;
    // Asking for the status first with an error_code keeps a failed lookup from throwing. A link
    // whose target is gone counts as absent.
    return fs::exists(fs::status(path, ec));
}

base::Status check_manifest(const fs::path& mod_folder, const protocol::DependencyLock& lock) {
    const fs::path manifest_file = mod_folder / "morvic.json";
    // A mod without a manifest is judged by its lock alone.
    if (!path_exists(manifest_file)) return {};
    const auto manifest = TRY(protocol::from_json<protocol::DependencyManifest>(
        TRY(base::read_file(manifest_file, protocol::limits::dependency_file_bytes))));
    TRY_VOID(manifest.validate());
    for (const auto& [name, requirement] : manifest.dependencies) {
        // The check goes one way: each manifest dependency needs a locked version that satisfies
        // it, while packages found only in the lock are accepted.
        const auto locked = lock.packages.find(name);
        if (locked == lock.packages.end() || !locked->second.satisfies(requirement))
            return base::fail(
                fmt::format("{} no longer matches {}; resolve dependencies before reloading", name, requirement));
    }
    return {};
}

base::Status add_module(ModSources& sources, const std::string& name, std::string key, std::string text) {
    // emplace leaves an existing entry alone, so a second text for the same key is reported
    // instead of replacing the first.
    if (!sources.dependency_modules.emplace(std::move(key), std::move(text)).second)
        return base::fail(fmt::format("dependency module collision: {}", name));
    return {};
}

// Checks the package against its lock entry and adds its scripts file by file, so a
// collision is reported before a later file's decoding error. Returns the modules added.
base::Result<PackageModules> add_checked_package(ModSources& sources, std::string_view bytes,
                                                 std::string_view module_path, const std::string& name,
                                                 const protocol::LockedDependency& locked) {
    const auto download = TRY(protocol::from_json<protocol::DownloadPackage>(bytes));
    // Comes before any file is decoded or added, so a package that does not match its lock entry
    // leaves no modules behind.
    TRY_VOID(protocol::verify_locked_package(locked, name, download));
    const protocol::DraftPackage& package = download.package;
    PackageModules modules;
    for (const protocol::PackageFile& file : package.files) {
        if (file.path.size() < 3 || !file.path.ends_with(".rn")) continue;
        // The entry file is stored under mod.rn so that the bare package path finds it. With
        // module path `a/b` and entry `main.rn` the key is `a/b/mod.rn`, while `util.rn` becomes
        // `a/b/util.rn`. A file mod.rn beside that entry would therefore collide with it.
        std::string key = file.path == package.entry ? fmt::format("{}/mod.rn", module_path)
                                                     : fmt::format("{}/{}", module_path, file.path);
        std::string text = TRY(utf8_text(TRY(base::base64_decode(file.data))));
        // Passes copies, because both strings are moved into the returned list afterwards.
        TRY_VOID(add_module(sources, name, key, text));
        modules.emplace_back(std::move(key), std::move(text));
    }
    return modules;
}

base::Status add_package(ModSources& sources, const fs::path& mod_folder, const std::string& name,
                         const protocol::LockedDependency& locked) {
    const std::string_view module_path = TRY(protocol::parse_dependency_name(name));
    const auto cache_file = protocol::dependency_cache_path(mod_folder, locked);
    if (!cache_file) return base::fail("invalid dependency hash");
    // Checking a package costs a full read, parse, hash and decode; the same file against the
    // same lock entry always gives the same outcome, so a passed check is reused. The stamp is
    // taken before the read: a file replaced in between is only checked once more next time.
    const std::optional<base::FileStamp> stamp = base::file_stamp(*cache_file);
    if (!stamp) return base::fail(missing_dependency_error(name, locked.version));
    VerifiedPackageKey key{*cache_file, *stamp, name, locked};
    if (const auto known = VerifiedPackages::shared().find(key)) {
        // Collisions are checked again even for a remembered package, as they depend on the mod's
        // other packages and not on this one alone.
        for (const auto& [module_key, text] : *known) TRY_VOID(add_module(sources, name, module_key, text));
        return {};
    }
    const auto bytes = base::read_file(*cache_file, protocol::limits::download_bytes);
    // Any failed read, such as of a file removed since its stamp was taken, is reported as a
    // missing dependency.
    if (!bytes) return base::fail(missing_dependency_error(name, locked.version));
    auto modules = TRY(add_checked_package(sources, *bytes, module_path, name, locked));
    // Reached only when all of the package's scripts were added, so a failed check is not
    // remembered and runs again on the next load.
    VerifiedPackages::shared().remember(std::move(key), std::make_shared<const PackageModules>(std::move(modules)));
    return {};
}

base::Status load(ModSources& sources, const fs::path& mod_folder) {
    const fs::path lock_file = mod_folder / "morvic.lock";
    const auto lock = TRY(protocol::from_json<protocol::DependencyLock>(
        TRY(base::read_file(lock_file, protocol::limits::dependency_file_bytes))));
    if (lock.version != 1 || lock.packages.size() > protocol::limits::locked_packages) return base::fail("invalid dependency lock");
    // Runs before the packages, so a lock that no longer fits the manifest is reported without
    // reading the cache.
    TRY_VOID(check_manifest(mod_folder, lock));
    for (const auto& [name, locked] : lock.packages) TRY_VOID(add_package(sources, mod_folder, name, locked));
    return {};
}

}  // namespace

std::string missing_dependency_error(std::string_view name, std::string_view version) {
    return fmt::format("missing cached dependency {} {}; resolve dependencies or reinstall this game", name, version);
}

ModSources load_locked_dependencies(ModSources sources, const fs::path& mod_folder) {
    if (!path_exists(mod_folder / "morvic.lock")) return sources;
    // Marks the mod as locked, which keeps load_module from searching other mods' folders.
    sources.has_lock = true;
    if (auto loaded = load(sources, mod_folder); !loaded) sources.load_error = std::move(loaded.error());
    return sources;
}

}  // namespace mod_runtime
