/*
 * Builds packages in memory and writes them to a mod folder, so tests can start from dependencies
 * that are already resolved. A pinned package holds a lock entry and a download that agree on
 * version, project, release and hash. The lock file lists all packages together, while the cache
 * is written package by package.
 */
#pragma once
// Pinned dependency packages written into a mod folder's lock and cache, as dependency
// resolution leaves them.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/base64.h"
#include "base/files.h"
#include "protocol/dependencies.h"
#include "protocol/dependency_cache.h"
#include "protocol/revision.h"

struct PinnedPackage {
    std::string name;  // "@namespace/name"
    protocol::LockedDependency locked;
    protocol::DownloadPackage download;
};

// File contents are carried as base64, so the bytes may be binary.
inline protocol::PackageFile package_file(std::string path, std::string_view bytes) {
    return {std::move(path), base::base64_encode(bytes)};
}

inline PinnedPackage pinned_package(std::string name, std::vector<protocol::PackageFile> files,
                                    std::string entry = "mod.rn", std::string version = "1.2.0") {
    protocol::DraftPackage package{.name = "lib", .version = version, .entry = entry, .files = std::move(files)};
    // The hash is taken from the finished package, before the package is moved into the download
    // below. A package that cannot be hashed would break the dereference.
    protocol::LockedDependency locked{version, "proj", "rel", *package.content_hash()};
    protocol::DownloadPackage download;
    download.package = std::move(package);
    download.revision.project_id = locked.project;
    download.revision.entry = entry;
    // Repeats the values of the lock entry, so both sides name the same release and hash. The name
    // is copied here because it is moved only in the return.
    download.revision.release.attribution = {locked.release, name, locked.version, locked.hash};
    return {std::move(name), std::move(locked), std::move(download)};
}

inline void write_lock(const std::filesystem::path& mod_folder, const std::vector<PinnedPackage>& packages) {
    protocol::DependencyLock lock;
    for (const PinnedPackage& p : packages) lock.packages.emplace(p.name, p.locked);
    (void)base::write_file_creating_folders(mod_folder / "morvic.lock", protocol::write_lock(lock));
}

inline void write_cache(const std::filesystem::path& mod_folder, const PinnedPackage& p) {
    (void)protocol::write_dependency_cache(mod_folder, p.name, p.locked, p.download);
}

inline void install(const std::filesystem::path& mod_folder, const std::vector<PinnedPackage>& packages) {
    write_lock(mod_folder, packages);
    for (const PinnedPackage& p : packages) write_cache(mod_folder, p);
}
