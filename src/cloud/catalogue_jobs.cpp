/*
 * Turns a user's choice about the catalogue or a namespace into a job for the server. A CloudState
 * starter checks whether the request makes sense now, builds the catalogue path and hands the job
 * to `start_job`. The job owns copies of all it needs and gets its client when it runs, so it
 * never reads CloudState. Its result comes back as a CloudEvent.
 */
#include "cloud/catalogue_jobs.h"

#include "cloud/endpoints/discovery.h"
#include "cloud/endpoints/namespaces.h"
#include "cloud/job_outcome.h"

namespace cloud {
namespace {

// The change is an argument, so its POST has finished before the fetch can begin. A failed change
// ends here without a fetch; a change that succeeded is not undone when the fetch after it fails.
CloudEvent then_fetch_mods(const base::Status& change, const api::CloudClient& client, std::string_view mods_path) {
    if (!change) return CloudEvent::Failed{change.error()};
    return event_of(endpoints::get_mods(client, mods_path),
                    [](std::vector<protocol::ModRelease> mods) { return CloudEvent::Mods{std::move(mods)}; });
}

CloudJob job_mark(endpoints::ExperienceMarkKind kind, std::string experience, std::string mods_path, bool on) {
    return [kind, body = protocol::ExperienceMark{std::move(experience), on},
            mods_path = std::move(mods_path)](api::CloudClient client) {
        // `post_experience_mark` needs no qualifier: it is looked up in the namespace of `kind`.
        return then_fetch_mods(post_experience_mark(client, kind, body), client, mods_path);
    };
}

}  // namespace

CloudJob job_not_interested(std::string experience, std::string mods_path, bool on) {
    return job_mark(endpoints::ExperienceMarkKind::NotInterested, std::move(experience), std::move(mods_path), on);
}

CloudJob job_recommend(std::string experience, std::string mods_path, bool on) {
    return job_mark(endpoints::ExperienceMarkKind::Recommend, std::move(experience), std::move(mods_path), on);
}

CloudJob job_staff_recommend(std::string experience, std::string mods_path, bool on) {
    return job_mark(endpoints::ExperienceMarkKind::StaffRecommend, std::move(experience), std::move(mods_path), on);
}

CloudJob job_set_filters(std::string mods_path, protocol::RecommendFilters filters) {
    return [mods_path = std::move(mods_path), filters](api::CloudClient client) {
        return then_fetch_mods(endpoints::post_mods_filters(client, filters), client, mods_path);
    };
}

CloudJob job_claim_namespace(std::string name) {
    return [body = protocol::NameRequest{std::move(name)}](api::CloudClient client) {
        return event_of(endpoints::post_namespaces(client, body),
                        [](std::vector<std::string> names) { return CloudEvent::NamespaceClaimed{std::move(names)}; });
    };
}

void CloudState::mark_not_interested(std::string experience, bool on) {
    if (!account) return;
    start_job(job_not_interested(std::move(experience), endpoints::catalogue_path(recommend_filters), on));
}

void CloudState::recommend_experience(std::string experience, bool on) {
    if (!account) return;
    start_job(job_recommend(std::move(experience), endpoints::catalogue_path(recommend_filters), on));
}

// The moderator flag arrives with the refreshed lists, so until `account_status` is filled even a
// moderator's request is dropped without a word.
void CloudState::staff_recommend(std::string experience, bool on) {
    if (!account_status || !account_status->moderator) return;
    start_job(job_staff_recommend(std::move(experience), endpoints::catalogue_path(recommend_filters), on));
}

void CloudState::set_recommend_filters(protocol::RecommendFilters filters) {
    if (filters == recommend_filters) return;
    // Set before the server has agreed, so the screens follow at once; the next full refresh
    // replaces it with the server's value.
    recommend_filters = filters;
    // Without an account there is nowhere to store the filters, so the lists are only loaded
    // again.
    if (!account) {
        refresh();
        return;
    }
    start_job(job_set_filters(endpoints::catalogue_path(filters), filters));
}

void CloudState::claim_namespace(std::string name) { start_job(job_claim_namespace(std::move(name))); }

}  // namespace cloud
