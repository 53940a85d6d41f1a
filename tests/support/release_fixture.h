#pragma once
// Releases as the server hands them out for download: a mod folder built by the package
// builder, its assets served by a storage server, and the revision that names its hash.
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api_server.h"
#include "base/files.h"
#include "cloud/install/install_package.h"
#include "cloud/publish/upload_package.h"
#include "protocol/dependencies.h"
#include "published_package.h"
#include "temp_folder.h"

// Release ids: any UUID; the second copy of a mod is named after the first 8 characters.
inline constexpr const char* kFirstRelease = "aaaaaaaa-1111-4111-8111-111111111111";
inline constexpr const char* kSecondRelease = "bbbbbbbb-2222-4222-8222-222222222222";

// The files of one release of a mod: package path -> bytes.
using ReleaseFiles = std::map<std::string, std::string>;

inline ReleaseFiles kart_files(std::string script = "fn main() {}") {
    return {{"mod.rn", std::move(script)}, {"assets/a.bin", "asset a bytes"}, {"assets/b.bin", "asset b bytes"}};
}

// A published release of `mod_id` built from `files`, its asset addresses on `storage`.
inline protocol::DownloadPackage release_of(const std::string& mod_id, const std::string& version,
                                            const std::string& release_id, const ReleaseFiles& files,
                                            const std::string& storage) {
    protocol::DownloadPackage download = published_package(mod_id, version, release_id, files, "proj-kart");
    for (protocol::PackageAsset& asset : download.package.assets) asset.url = fmt::format("{}/{}", storage, asset.path);
    return download;
}

// Answers the GETs of the release's assets, in the package's order, with their bytes.
inline void serve_assets(ApiServer& storage, const ReleaseFiles& files) {
    for (const auto& [path, bytes] : files)
        if (path.starts_with("assets/")) storage.reply_next({.body = bytes, .content_type = "application/octet-stream"});
}

inline size_t gets_seen(ApiServer& storage) {
    const auto requests = storage.requests();
    return static_cast<size_t>(std::ranges::count(requests, std::string("GET"), &SeenRequest::method));
}

// Every path under `folder`, relative and sorted, with a file's bytes ("/" for a folder).
inline std::vector<std::string> tree_of(const std::filesystem::path& folder) {
    std::vector<std::string> tree;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec); !ec && it != decltype(it)(); it.increment(ec)) {
        const std::string relative = it->path().lexically_relative(folder).generic_string();
        tree.push_back(it->is_directory() ? relative + "/" : relative + " = " + base::read_file(it->path()).value_or("?"));
    }
    std::ranges::sort(tree);
    return tree;
}

// A mods folder (created by the first install) and the storage server that serves assets.
struct InstallRig {
    TempFolder root;
    ApiServer storage;
    std::filesystem::path mods = root / "mods";
    std::string server = "https://cloud.example";

    protocol::DownloadPackage release(const std::string& version, const std::string& release_id,
                                      const ReleaseFiles& files = kart_files(), const std::string& mod_id = "@studio/kart") {
        return release_of(mod_id, version, release_id, files, storage.url());
    }
    base::Result<std::filesystem::path> install(protocol::DownloadPackage download,
                                                std::optional<std::filesystem::path> target = std::nullopt,
                                                bool pin = false, const std::vector<cloud::DependencyArtifact>& artifacts = {}) {
        return cloud::install::install_package(mods, server, std::move(download), target, pin, artifacts);
    }
    // Installs a release whose assets are served as they are.
    base::Result<std::filesystem::path> install_served(const std::string& version, const std::string& release_id,
                                                       const ReleaseFiles& files = kart_files(),
                                                       std::optional<std::filesystem::path> target = std::nullopt,
                                                       bool pin = false) {
        serve_assets(storage, files);
        return install(release(version, release_id, files), std::move(target), pin);
    }
};
