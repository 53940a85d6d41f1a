/*
 * Builds the catalogue query, fetches the mods list with it, and posts filters, marks and reports.
 * The filter form of get_mods goes through catalogue_path to the path form, so a caller that built
 * the path itself makes the same request. The posts hand back only a Status, since status_of
 * leaves out the answer's value.
 */
#include "cloud/endpoints/discovery.h"

#include <fmt/format.h>

#include "cloud/endpoints/call.h"

namespace cloud::endpoints {

using endpoints::status_of;

namespace {

std::string_view mark_path(ExperienceMarkKind kind) {
    switch (kind) {
        case ExperienceMarkKind::Recommend: return "/mods/recommend";
        case ExperienceMarkKind::NotInterested: return "/mods/not-interested";
        case ExperienceMarkKind::StaffRecommend: return "/moderation/recommend";
    }
    // Reached only by a value outside the enumerators. With no default case in the switch, a
    // compiler can warn when a new kind has no path.
    return "/mods/recommend";
}

}  // namespace

std::string catalogue_path(const protocol::RecommendFilters& filters) {
    // The int casts matter because fmt writes a bool as true or false. With the first and last
    // filter on, the path is "/mods?exclude_liked_hidden=1&exclude_hated_liked=0&taste_boost=1".
    return fmt::format("/mods?exclude_liked_hidden={}&exclude_hated_liked={}&taste_boost={}",
                       int(filters.exclude_liked_hidden), int(filters.exclude_hated_liked), int(filters.taste_boost));
}

base::Result<std::vector<protocol::ModRelease>> get_mods(const api::CloudClient& client,
                                                         const protocol::RecommendFilters& filters) {
    return get_mods(client, catalogue_path(filters));
}

base::Result<std::vector<protocol::ModRelease>> get_mods(const api::CloudClient& client, std::string_view path) {
    return api::api_get<std::vector<protocol::ModRelease>>(client, path);
}

base::Status post_mods_filters(const api::CloudClient& client, const protocol::RecommendFilters& body) {
    return status_of(api::api_post<protocol::AnyValue>(client, "/mods/filters", body));
}

base::Status post_experience_mark(const api::CloudClient& client, ExperienceMarkKind kind,
                                  const protocol::ExperienceMark& body) {
    return status_of(api::api_post<protocol::AnyValue>(client, mark_path(kind), body));
}

base::Status post_report(const api::CloudClient& client, const protocol::CreateReportRequest& body) {
    return status_of(api::api_request<protocol::Nothing>(client, "POST", "/reports", &body));
}

}  // namespace cloud::endpoints
