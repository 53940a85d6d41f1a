#pragma once
// The public mods list shaped by the account's three recommendation filters, the marks a
// player or a moderator sets on an experience, and reports.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "cloud/api/client.h"
#include "protocol/moderation.h"
#include "protocol/release.h"
#include "protocol/requests.h"

namespace cloud::endpoints {

// Which mark: the player's recommendation, the player's "not interested", or a moderator's
// staff recommendation.
enum class ExperienceMarkKind { Recommend, NotInterested, StaffRecommend };

// "/mods?exclude_liked_hidden={}&exclude_hated_liked={}&taste_boost={}", each filter as the
// digit 1 (on) or 0 (off).
std::string catalogue_path(const protocol::RecommendFilters& filters);

// GET the catalogue path of `filters`.
base::Result<std::vector<protocol::ModRelease>> get_mods(const api::CloudClient& client,
                                                         const protocol::RecommendFilters& filters);
// GET `path`, a catalogue path built earlier.
base::Result<std::vector<protocol::ModRelease>> get_mods(const api::CloudClient& client, std::string_view path);
// POST "/mods/filters".
base::Status post_mods_filters(const api::CloudClient& client, const protocol::RecommendFilters& body);
// POST "/mods/recommend", "/mods/not-interested" or "/moderation/recommend".
base::Status post_experience_mark(const api::CloudClient& client, ExperienceMarkKind kind,
                                  const protocol::ExperienceMark& body);
// POST "/reports".
base::Status post_report(const api::CloudClient& client, const protocol::CreateReportRequest& body);

}  // namespace cloud::endpoints
