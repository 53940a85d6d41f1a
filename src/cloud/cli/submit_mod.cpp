/*
 * Carries one mod folder from disk to a release on the server. submit_mod() fills a Submission
 * step by step, each step reading what earlier ones stored: target, server side, version, package,
 * changes, status. guard() and check_version() can then end the run, and approve_latest(), a dry
 * run or failing tests are further ways out ahead of upload(), which makes the lasting changes.
 * The Submission points at the project and its latest revision in the caller's list, so that list
 * must stay in place while the call runs.
 */
#include "cloud/cli/submit_mod.h"

#include <fmt/format.h>

#include "base/text.h"
#include "cloud/cli/moderate_verb.h"
#include "cloud/cli/print_diff.h"
#include "cloud/cli/submit_approve.h"
#include "cloud/cli/submit_target.h"
#include "cloud/dependency_manifest.h"
#include "cloud/dependency_resolution.h"
#include "cloud/endpoints/moderation.h"
#include "cloud/endpoints/projects.h"
#include "cloud/publish/draft_record.h"
#include "cloud/publish/file_changes.h"
#include "cloud/publish/mod_sync_status.h"
#include "cloud/publish/upload_assets.h"
#include "cloud/publish/versions.h"
#include "scripting/experiences.h"
#include "scripting/modtest.h"
#include "sys/log.h"

namespace cloud::cli {
namespace fs = std::filesystem;
namespace {

using Kind = SyncStatus::Kind;
constexpr SubmitOutcome kSkipped{.skipped = true};

// An option's text without its surrounding white space; none when nothing is left.
std::optional<std::string> trimmed_option(const std::optional<std::string>& option) {
    if (!option) return std::nullopt;
    const std::string_view text = base::trim_unicode(*option);
    // Blank text counts as an option not given: `--notes "  "` sends no changelog, and a blank
    // `--client-version` leaves the package's own requirement in place.
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// What the server holds of the project: the latest revision, which a new release builds on,
// its files, and the highest version uploaded.
struct ServerSide {
    const protocol::ModRelease* latest = nullptr;
    std::vector<protocol::RevisionFile> files;
    // Stays empty along with `latest`: read_server_side() returns before it looks at the version
    // list when there is no latest revision.
    std::optional<std::string> highest;
    std::optional<std::string> base() const {
        return latest ? std::optional(latest->attribution.release_id) : std::nullopt;
    }
};

// Without a project or a latest revision nothing is requested and the empty record is the answer,
// which makes a first upload an ordinary case for the later steps.
base::Result<ServerSide> read_server_side(const api::CloudClient& client, const protocol::Project* project) {
    ServerSide side;
    if (!project || !project->latest) return side;
    side.latest = &*project->latest;
    side.files = TRY(endpoints::get_revision_files(client, project->id, side.latest->attribution.release_id));
    side.highest = publish::latest_version(project->versions);
    return side;
}

// The mod's own version: its morvic.json's, else its morvic.md's front matter's.
std::optional<std::string> local_version(const SubmitTarget& target) {
    // A manifest that gives no result or has no version falls through to the front matter instead
    // of failing the submit.
    if (auto manifest = read_dependency_manifest(target.mod.folder); manifest && manifest->version)
        return std::move(manifest->version);
    // The mod's name includes its namespace, so the lookup has to start from the mods folder: two
    // levels up for mods/@studio/racer, one for mods/racer.
    const fs::path parent = target.mod.folder.parent_path();
    const fs::path mods = target.namespace_ ? parent.parent_path() : parent;
    if (auto experience = scripting::read_experience_info(mods, target.mod.name);
        experience && !experience->version.empty())
        return std::move(experience->version);
    return std::nullopt;
}

// The first source that has a version wins. `--bump` therefore counts only when there is neither a
// `--version` nor a version in the mod: with 1.4.0 in morvic.json and 2.0.0 on the server the
// result is 1.4.0. Where no source has one, the mod starts at 0.1.0.
std::string target_version(const SubmitOptions& options, const std::optional<std::string>& local,
                           const ServerSide& server) {
    if (options.version) return *options.version;
    if (local) return *local;
    if (server.highest) return publish::bump_version(*server.highest, options.bump);
    return "0.1.0";
}

// Everything a submit has worked out once the package is built.
struct Submission {
    SubmitTarget target{};
    ServerSide server{};
    // What the mod itself states; kept apart from `version` because the sync status and
    // check_version() need to know whether the mod gave a number of its own.
    std::optional<std::string> local{};
    std::string version{};
    protocol::DraftPackage package{};
    publish::FileChanges changes{};
    SyncStatus status{};
    // release_request() moves the lists out of here, so print_plan() has to count them before the
    // upload.
    publish::FileSplit split{};

    const std::string& mod_id() const { return target.mod.name; }
    std::optional<std::string> project_id() const {
        return target.project ? std::optional(target.project->id) : std::nullopt;
    }
};

void print_diff_of(const api::CloudClient& client, const Submission& s) {
    print_diff(client, s.project_id(), s.server.base(), s.package.files, s.changes);
}

// Server work that the upload would overwrite: `--all` passes over it (and over mods already
// up to date), a single folder refuses unless forced; a dry run only looks.
base::Result<std::optional<SubmitOutcome>> guard(const SubmitOptions& options, const api::CloudClient& client,
                                                 const Submission& s, bool in_batch) {
    // Three answers are possible: an error refuses the mod, an outcome ends it as skipped, and
    // none lets the submit go on.
    const SyncStatus& status = s.status;
    if (in_batch) {
        // With `--approve` an unchanged mod has to get past here, since submit_mod() can still
        // approve its latest revision.
        if (status.kind == Kind::UpToDate && !options.approve) {
            fmt::print("  = {} ({}) — up to date\n", s.mod_id(), sys::log_name(status.server));
            return kSkipped;
        }
        // Tested after the up-to-date case, so `--all --force` without `--approve` still passes
        // over mods that have nothing new.
        if (options.force) return std::nullopt;
        // A dry run gets no exception in a batch: a newer or diverged mod is reported and counted
        // as skipped there as well.
        if (status.kind == Kind::ServerNewer)
            fmt::print("  ↓ {} — server {} is newer than local {} (skipped; pull/update first or pass --force)\n",
                       s.mod_id(), sys::log_name(status.server), status.local);
        else if (status.kind == Kind::Diverged)
            fmt::print("  ⇅ {} — diverged (local edited on {}, server at {}; skipped; pass --force to overwrite)\n",
                       s.mod_id(), status.local, sys::log_name(status.server));
        else
            return std::nullopt;
        if (options.diff) print_diff_of(client, s);
        return kSkipped;
    }
    if (options.dry_run || options.force) return std::nullopt;
    if (status.kind == Kind::Diverged)
        return base::fail(fmt::format(
            "{}: diverged (local edited on {}, server is at {}); inspect with --dry-run --diff or pass --force to overwrite",
            s.mod_id(), status.local, sys::log_name(status.server)));
    if (status.kind == Kind::ServerNewer)
        return base::fail(fmt::format(
            "{}: server {} is newer than local {} (edited on another device?); update first or pass --force to overwrite",
            s.mod_id(), sys::log_name(status.server), status.local));
    // An up-to-date single folder passes too; only a batch skips it.
    return std::nullopt;
}

// A changed mod whose own version is not above the server's would upload under an old number.
base::Status check_version(const SubmitOptions& options, const Submission& s) {
    // Left alone are a version given by `--version`, one not taken from the mod, an unchanged mod,
    // and a project with no version uploaded yet.
    if (!s.local || options.version || !s.changes.has_changes() || !s.server.highest) return {};
    if (publish::compare_versions(s.version, *s.server.highest)) return {};
    return base::fail(fmt::format(
        "{} has changes, but its version {} isn't newer than {} on the server: raise `version` in its morvic.json (or "
        "morvic.md) first",
        s.mod_id(), s.version, sys::log_name(*s.server.highest)));
}

void print_plan(const SubmitOptions& options, std::string_view server_url, const Submission& s) {
    const publish::FileChanges& c = s.changes;
    fmt::print("{} -> {} ({}) on {} [{}]\n", s.mod_id(), s.version, options.public_ ? "public" : "draft", server_url,
               sys::log_name(sync_status_text(s.status)));
    fmt::print("files: +{} added, ~{} changed, -{} removed, ={} unchanged (uploading {})\n", c.new_.size(),
               c.changed.size(), c.removed.size(), c.unchanged.size(), s.split.files.size());
    if (!options.diff && !options.dry_run) return;
    for (const std::string& path : c.new_) fmt::print("  + {}\n", path);
    for (const std::string& path : c.changed) fmt::print("  ~ {}\n", path);
    for (const std::string& path : c.removed) fmt::print("  - {}\n", path);
}

// The found project under the project name (renamed when it differs), else a new one.
base::Result<protocol::Project> project_for_upload(const api::CloudClient& client, const Submission& s) {
    const protocol::NameRequest name{s.target.project_name};
    const protocol::Project* found = s.target.project;
    if (!found) return endpoints::post_project(client, name);
    // A found project with another name can only come through the link, since the search by name
    // matches exactly. With `--name turbo`, a mod linked to the project "racer" has that project
    // renamed to "turbo" before anything is uploaded.
    if (found->name != s.target.project_name) return endpoints::post_project_rename(client, found->id, name);
    return *found;
}

// Moves the file lists out of the submission, so it can be called only once per submit. A draft
// carries no publish settings; for a public release they are worked out from the options and the
// latest revision, which is null for a first release.
protocol::ReleaseRequest release_request(const SubmitOptions& options, Submission& s) {
    return {
        .name = s.target.project_name,
        .version = s.version,
        .entry = s.package.entry,
        .permissions = s.package.permissions,
        .namespace_ = s.package.namespace_,
        .client_version = s.package.client_version,
        .files = std::move(s.split.files),
        .assets = s.package.assets,
        .base = s.server.base(),
        .kept = std::move(s.split.kept),
        .changelog = trimmed_option(options.notes),
        .publish = options.public_ ? std::optional(publish_settings(options, s.server.latest)) : std::nullopt,
    };
}

// A public release in review with `--approve` gets no line here: upload() prints its own once the
// approval has gone through.
void print_outcome(const SubmitOptions& options, const Submission& s, const protocol::ModRelease& release) {
    if (!options.public_) fmt::print("Uploaded draft {} {}\n", s.mod_id(), s.version);
    else if (!release.in_review)
        fmt::print("Submitted {} {}: shared (this server doesn't review submissions)\n", s.mod_id(), s.version);
    else if (!options.approve)
        fmt::print("Submitted {} {}: not shared unless a moderator approves it\n", s.mod_id(), s.version);
    if (release.hold)
        fmt::print("  ! on hold ({}){}\n", hold_reason_label(release.hold->reason),
                   release.hold->note ? fmt::format(": {}", sys::log_name(*release.hold->note)) : std::string());
}

// The lasting part, in the order the server sees it: the project, the assets, the release,
// then the link file, then the approval.
base::Result<SubmitOutcome> upload(const SubmitOptions& options, const api::CloudClient& client,
                                   std::string_view server_url, Submission& s) {
    // The project comes first because the release is posted under its id, which a new project gets
    // only now.
    const protocol::Project project = TRY(project_for_upload(client, s));
    TRY_VOID(publish::upload_assets(client, s.target.mod, s.package));
    const protocol::DraftRevision revision = TRY(endpoints::post_project_release(client, project.id, release_request(options, s)));
    // Done before the approval, so a failed approval still leaves the folder linked to the release
    // it uploaded.
    TRY_VOID(publish::record_draft_upload(s.target.mod, s.package, revision, std::string(server_url)));
    print_outcome(options, s, revision.release);
    // `--approve` has nothing to act on for a draft, or when the server did not put the release in
    // review.
    if (options.public_ && options.approve && revision.release.in_review) {
        TRY_VOID(endpoints::post_moderation_release(client, revision.release.attribution.release_id, {.approve = true}));
        fmt::print("Approved {} {}\n", s.mod_id(), s.version);
    }
    return SubmitOutcome{};
}

}  // namespace

base::Result<SubmitOutcome> submit_mod(const SubmitOptions& options, const api::CloudClient& client,
                                       std::string_view server_url, std::span<const protocol::Project> projects,
                                       const std::optional<std::vector<std::string>>& namespaces,
                                       const fs::path& folder, bool in_batch) {
    std::optional<SubmitTarget> target =
        TRY(find_submit_target(folder, options.name, server_url, projects, namespaces, in_batch));
    // Reached only under `--all`: for a single folder find_submit_target() gives a target or an
    // error.
    if (!target) return kSkipped;
    Submission s{.target = std::move(*target)};
    s.server = TRY(read_server_side(client, s.target.project));
    s.local = local_version(s.target);
    s.version = target_version(options, s.local, s.server);

    const std::vector<protocol::Scope> previous =
        s.server.latest ? s.server.latest->permissions : std::vector<protocol::Scope>{};
    s.package = TRY(prepare_upload(s.target.mod, s.target.project_name, s.version, previous, client));
    // Has to follow prepare_upload(), whose result replaces the whole package and would wipe out
    // the option's value.
    if (auto requirement = trimmed_option(options.client_version)) s.package.client_version = std::move(requirement);
    s.changes = publish::diff_file_lists(publish::local_file_list(s.package), s.server.files);
    s.status = publish::mod_sync_status(s.target.mod, server_url, s.target.project, s.changes, s.local);

    // Goes before the version check so that newer or diverged server work is reported as such, and
    // not as a version that is too low.
    if (const std::optional<SubmitOutcome> skipped = TRY(guard(options, client, s, in_batch))) return *skipped;
    TRY_VOID(check_version(options, s));
    if (s.server.latest) s.split = publish::split_kept_files(s.package.files, s.server.files);
    else s.split.files = s.package.files;
    // `s.target.project` cannot be null here, because read_server_side() sets `latest` only from a
    // project. An explicit `--version` goes on to a new release even when no file has changed.
    if (options.approve && !options.version && !s.changes.has_changes() && s.server.latest)
        return approve_latest(options, client, server_url, s.mod_id(), *s.target.project);

    print_plan(options, server_url, s);
    if (options.diff && s.changes.has_changes()) print_diff_of(client, s);
    if (options.dry_run) {
        fmt::print("Dry run: nothing uploaded.\n");
        return SubmitOutcome{};
    }
    // Placed after the dry-run return, so a dry run starts no tests; a nonzero code ends the
    // submit before upload() is called.
    if (options.test) {
        const int code = scripting::run_mod_tests(folder.string(), std::nullopt, options.all);
        if (code != 0) return base::fail(fmt::format("tests failed (exit code {}); not submitting", code));
    }
    return upload(options, client, server_url, s);
}

}  // namespace cloud::cli
