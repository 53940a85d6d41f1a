#pragma once
// Published libraries built by the real package builder, the recording server that hands
// them out in the order a test scripts, and a mods folder holding the mod that depends on
// them.
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "api_server.h"
#include "base/base64.h"
#include "base/files.h"
#include "cloud/api/client.h"
#include "cloud/publish/local_mod.h"
#include "protocol/dependencies.h"
#include "protocol/json.h"
#include "published_package.h"
#include "temp_folder.h"

// The lock entry that pins a published package.
inline protocol::LockedDependency pinned(const protocol::DownloadPackage& download) {
    const protocol::ModAttribution& attribution = download.revision.release.attribution;
    return {attribution.version, download.revision.project_id, attribution.release_id, attribution.content_hash};
}

// A lock of the given packages, under their mod ids.
inline protocol::DependencyLock lock_of(const std::vector<protocol::DownloadPackage>& packages) {
    protocol::DependencyLock lock;
    for (const protocol::DownloadPackage& package : packages)
        lock.packages.emplace(package.revision.release.attribution.mod_id, pinned(package));
    return lock;
}

// A library "@namespace/name" whose script answers `version`; its own dependencies are
// declared with "^" of their versions and locked as published.
inline protocol::DownloadPackage library(const std::string& name, const std::string& version,
                                         const std::vector<protocol::DownloadPackage>& uses = {},
                                         const std::string& script_extra = "") {
    std::map<std::string, std::string> files{
        {"mod.rn", fmt::format("pub fn version() {{ \"{}\" }}\n{}", version, script_extra)}};
    if (!uses.empty()) {
        std::string declared;
        for (const protocol::DownloadPackage& use : uses)
            declared += fmt::format("{}\"{}\":\"^{}\"", declared.empty() ? "" : ",",
                                    use.revision.release.attribution.mod_id, use.revision.release.attribution.version);
        files["morvic.json"] = fmt::format(R"({{"dependencies":{{{}}}}})", declared);
        files["morvic.lock"] = protocol::write_lock(lock_of(uses));
    }
    std::string id = name.substr(1);
    std::replace(id.begin(), id.end(), '/', '-');
    return published_package(name, version, fmt::format("rel-{}-{}", id, version), files, "proj-" + id);
}

// The package's files written out as the local copy "@namespace/name" in the mods folder.
inline void write_local_copy(const std::filesystem::path& mods, const protocol::DownloadPackage& download) {
    const std::filesystem::path folder = mods / download.revision.release.attribution.mod_id;
    for (const protocol::PackageFile& file : download.package.files)
        (void)base::write_file_creating_folders(folder / file.path, base::base64_decode(file.data).value());
}

inline ScriptedReply answer(const protocol::DownloadPackage& download) { return {.body = protocol::to_json(download)}; }
inline ScriptedReply refusal(const std::string& text) {
    return {.status = 404, .body = fmt::format(R"({{"error":"{}"}})", text)};
}

struct DependencyRig {
    TempFolder root;
    ApiServer server;
    cloud::api::CloudClient client{server.url(), "tok"};
    std::filesystem::path mods = root / "mods";

    // The folder mod "@me/game" with a script and, unless empty, a morvic.json.
    cloud::publish::LocalMod game(const std::string& manifest = "{}") const {
        root.write("mods/@me/game/mod.rn", "fn main() {}");
        if (!manifest.empty()) root.write("mods/@me/game/morvic.json", manifest);
        return {.name = "@me/game", .folder = mods / "@me/game", .entry = mods / "@me/game/mod.rn", .is_folder = true};
    }
    void serve(const std::vector<ScriptedReply>& replies) {
        for (const ScriptedReply& reply : replies) server.reply_next(reply);
    }
    // "{path} {body}" of each request, "/api/v1" left out.
    std::vector<std::string> seen() {
        std::vector<std::string> lines;
        for (const SeenRequest& request : server.requests())
            lines.push_back(request.path.substr(std::string("/api/v1").size()) + " " + request.body);
        return lines;
    }
};

// The bodies the two dependency calls send.
inline std::string fetch_line(const std::string& project, const std::string& revision, const std::string& name) {
    return fmt::format(R"(/dependencies/fetch {{"project":"{}","revision":"{}","package":"{}"}})", project, revision, name);
}
inline std::string resolve_line(const std::string& name, const std::string& requirement,
                                const std::string& release = "") {
    return fmt::format(R"(/dependencies/resolve {{"package":"{}","requirement":"{}","release":{}}})", name, requirement,
                       release.empty() ? "null" : "\"" + release + "\"");
}
