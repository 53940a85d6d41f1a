/*
 * Builds the settings a release is shared with, and approves a project's latest release when its
 * files haven't changed. approve_latest first decides whether anything is waiting, then shares a
 * draft if need be, and approves last. Sharing has to come before approval, and the project is
 * fetched again in between because the one passed in predates the sharing.
 */
#include "cloud/cli/submit_approve.h"

#include <fmt/format.h>

#include <algorithm>

#include "cloud/endpoints/moderation.h"
#include "cloud/endpoints/projects.h"
#include "sys/log.h"

namespace cloud::cli {

protocol::PublishSettings publish_settings(const SubmitOptions& options, const protocol::ModRelease* latest) {
    protocol::PublishSettings settings;
    settings.rights = true;
    settings.rules = true;
    // The fallback is evaluated even when a licence was asked for, so the null test on latest has
    // to come before it is read.
    settings.license = options.license.value_or(latest && latest->license ? *latest->license
                                                                           : protocol::License::PlayOnly);
    if (latest && latest->tags) settings.tags = *latest->tags;
    return settings;
}

// The project must have a latest release: it is dereferenced unchecked. The release id is a
// reference into the project, which has to live through the whole call.
base::Result<SubmitOutcome> approve_latest(const SubmitOptions& options, const api::CloudClient& client,
                                           std::string_view server_url, std::string_view mod_id,
                                           const protocol::Project& project) {
    const protocol::ModRelease& latest = *project.latest;
    // The server's words, as the terminal may show them.
    const std::string version = sys::log_name(latest.attribution.version);
    const std::string& release_id = latest.attribution.release_id;
    // A draft counts as waiting only if this submit is public. With a private submit, a draft that
    // isn't in review is skipped below.
    const bool shares_draft = latest.visibility == protocol::Visibility::Draft && options.public_;
    if (!shares_draft && !latest.in_review) {
        fmt::print("  = {} ({}) — up to date, nothing waiting to approve\n", mod_id, version);
        return SubmitOutcome{.skipped = true};
    }
    fmt::print("{} {} on {}: no file changes\n", mod_id, version, server_url);
    // Tested after the skip, so a dry run announces an approval only where a release is waiting,
    // and before the first request that changes anything.
    if (options.dry_run) {
        fmt::print("Dry run: would approve existing {} {} ({}).\n", mod_id, version, sys::log_name(release_id));
        return SubmitOutcome{};
    }
    if (shares_draft) {
        TRY_VOID(endpoints::post_revision_publish(client, project.id, release_id, publish_settings(options, &latest)));
        fmt::print("Submitted {} {}\n", mod_id, version);
        // Whether the shared release now waits for review only the server's lists tell.
        const std::vector<protocol::Project> projects = TRY(endpoints::get_projects(client));
        const auto again = std::ranges::find(projects, project.id, &protocol::Project::id);
        // A project that is no longer in the list counts as not in review, just like a release
        // without the flag.
        const bool in_review = again != projects.end() && std::ranges::any_of(again->versions, [&](const auto& release) {
            return release.attribution.release_id == release_id && release.in_review;
        });
        // With no review pending there is nothing to approve; sharing alone has finished the job,
        // and the outcome isn't a skipped one.
        if (!in_review) {
            fmt::print("{} {} is shared (this server doesn't review submissions)\n", mod_id, version);
            return SubmitOutcome{};
        }
    }
    // Reached in two ways: a draft that was just shared and now waits for review, or a release
    // that was in review from the start.
    TRY_VOID(endpoints::post_moderation_release(client, release_id, {.approve = true}));
    fmt::print("Approved {} {}\n", mod_id, version);
    return SubmitOutcome{};
}

}  // namespace cloud::cli
