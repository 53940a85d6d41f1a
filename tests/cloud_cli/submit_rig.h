#pragma once
// `morvic submit` run as a CI job would run it: signed in by a session token, a mods folder in
// its current folder, and the recording server playing the API and the object storage. The
// server's answers are made of the records the client reads, and the package hash it returns
// is the one the verb will have built, worked out here by the same preparation.
#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <vector>

#include "api_server.h"
#include "cloud/api/server_url.h"
#include "cloud/dependency_resolution.h"
#include "cloud/publish/file_changes.h"
#include "protocol/json.h"
#include "protocol/link_file.h"
#include "protocol/project.h"
#include "protocol/revision.h"
#include "verb_run.h"

class SubmitRig {
public:
    SubmitRig() {
        verbs.env = {{"MORVIC_TOKEN", "session-1"}, {"MORVIC_SERVER_URL", server.url()}};
        projects({});
        server.route("GET", "/api/v1/namespaces", {{200, {}, R"(["studio"])"}});
    }

    ApiServer server;
    VerbRun verbs;

    std::filesystem::path mods() const { return verbs.folder() / "mods"; }
    // The normalised server URL, as the verb prints it and records it in link files.
    std::string url() const { return cloud::api::normalize_server_url(server.url(), std::nullopt).value().server; }
    void write(const std::string& rel, std::string_view text) const {
        (void)base::write_file_creating_folders(mods() / rel, text);
    }
    ChildResult submit(std::vector<std::string> args) const {
        args.insert(args.begin(), "submit");
        return verbs.run(std::move(args));
    }

    // The package the verb builds of the mod folder `rel` ("racer", "@studio/racer").
    protocol::DraftPackage package(const std::string& rel, const std::string& project_name,
                                   const std::string& version) {
        const cloud::publish::LocalMod mod{.name = rel, .folder = mods() / rel, .entry = mods() / rel / "mod.rn", .is_folder = true};
        const cloud::api::CloudClient client = cloud::api::normalize_server_url(server.url(), std::nullopt).value();
        return cloud::prepare_upload(mod, project_name, version, {}, client).value();
    }

    static protocol::ModRelease release(std::string id, std::string mod_id, std::string version,
                                        std::string hash = "hash") {
        protocol::ModRelease release;
        release.attribution = {std::move(id), std::move(mod_id), std::move(version), std::move(hash)};
        release.publisher = {"u1", "ada"};
        return release;
    }
    static protocol::Project project(std::string id, std::string name, std::optional<protocol::ModRelease> latest = {},
                                     protocol::ProjectRole role = protocol::ProjectRole::Owner) {
        protocol::Project project;
        project.id = std::move(id);
        project.name = std::move(name);
        project.owner = {"u1", "ada"};
        project.role = role;
        if (latest) project.versions.push_back(*latest);
        project.latest = std::move(latest);
        return project;
    }

    void projects(const std::vector<protocol::Project>& list) {
        server.route("GET", "/api/v1/projects", {{200, {}, protocol::to_json(list)}});
    }
    // The file list of the project's latest revision.
    void files(const protocol::Project& project, const std::vector<protocol::RevisionFile>& list) {
        server.route("GET", files_path(project), {{200, {}, protocol::to_json(list)}});
    }
    static std::string files_path(const protocol::Project& project) {
        return fmt::format("/api/v1/projects/{}/revisions/{}/files", project.id, project.latest->attribution.release_id);
    }
    // POST "/projects" answers these new projects in turn.
    void new_projects(const std::vector<protocol::Project>& made) {
        std::vector<ScriptedReply> replies;
        for (const protocol::Project& p : made) replies.push_back({200, {}, protocol::to_json(p)});
        server.route("POST", "/api/v1/projects", std::move(replies));
    }
    // The release the server stores for `package` in `project_id`, hash and all.
    protocol::DraftRevision accept_release(const std::string& project_id, const protocol::DraftPackage& package,
                                           const std::string& release_id, const std::string& mod_id,
                                           bool in_review = false) {
        protocol::DraftRevision revision;
        revision.project_id = project_id;
        revision.uploaded_by = {"u1", "ada"};
        revision.entry = package.entry;
        revision.release = release(release_id, mod_id, package.version, package.content_hash().value());
        revision.release.in_review = in_review;
        server.route("POST", fmt::format("/api/v1/projects/{}/release", project_id),
                     {{200, {}, protocol::to_json(revision)}});
        return revision;
    }

    // The moderator's approval of the release is taken.
    void approvals(const std::string& release_id) {
        server.route("POST", "/api/v1/moderation/releases/" + release_id, {{200, {}, "null"}});
    }

    // "GET /api/v1/projects", ... in the order the server saw them.
    std::vector<std::string> calls() {
        std::vector<std::string> seen;
        for (const SeenRequest& request : server.requests()) seen.push_back(request.method + " " + request.path);
        return seen;
    }
    std::optional<SeenRequest> request(const std::string& method, const std::string& path) {
        for (const SeenRequest& request : server.requests())
            if (request.method == method && request.path == path) return request;
        return std::nullopt;
    }
    std::optional<protocol::Installed> link(const std::string& rel) const {
        auto link = protocol::read_link_file(mods() / rel / protocol::link_file_name);
        if (!link) return std::nullopt;
        return *link;
    }
};
