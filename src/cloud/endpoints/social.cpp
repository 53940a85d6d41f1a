/*
 * Sends the account's friend, family and block requests to the server and works out when a child's
 * limits may be lifted. Each request is a single call into the api helpers, on a fixed path or one
 * with the child's name filled in. Those that return a base::Status pass through status_of, while
 * the others return the decoded answer. Nothing is kept here between calls. The last two functions
 * send nothing; they only calculate from their arguments.
 */
#include "cloud/endpoints/social.h"

#include "cloud/endpoints/call.h"

namespace cloud::endpoints {

using endpoints::path_with;
using endpoints::status_of;

namespace {

constexpr int64_t kMeanYearSeconds = 31'556'952;  // 365.2425 days
constexpr int32_t kLiftAge = 14;

}  // namespace

base::Result<protocol::FriendsView> get_friends(const api::CloudClient& client) {
    return api::api_get<protocol::FriendsView>(client, "/friends");
}

base::Status post_friends(const api::CloudClient& client, FriendChange change, const protocol::AddFriendRequest& body) {
    const std::string_view path = change == FriendChange::Ask ? "/friends" : "/friends/remove";
    // Only success or failure comes back for either path, so a caller that needs the new list has
    // to fetch it with get_friends.
    return status_of(api::api_request<protocol::Nothing>(client, "POST", path, &body));
}

base::Status post_friends_answer(const api::CloudClient& client, const protocol::FriendAnswerRequest& body) {
    return status_of(api::api_request<protocol::Nothing>(client, "POST", "/friends/answer", &body));
}

base::Result<std::vector<protocol::FamilyMember>> get_family(const api::CloudClient& client) {
    return api::api_get<std::vector<protocol::FamilyMember>>(client, "/family");
}

base::Result<protocol::FamilyMember> post_family(const api::CloudClient& client, const protocol::AddChildRequest& body) {
    return api::api_post<protocol::FamilyMember>(client, "/family", body);
}

base::Result<protocol::FamilyMember> post_family_online(const api::CloudClient& client, std::string_view child,
                                                        const protocol::SetOnlineRequest& body) {
    return api::api_post<protocol::FamilyMember>(client, path_with("/family/{}/online", child), body);
}

base::Result<protocol::FamilyMember> post_family_content(const api::CloudClient& client, std::string_view child,
                                                         const protocol::ContentSettings& body) {
    return api::api_post<protocol::FamilyMember>(client, path_with("/family/{}/content", child), body);
}

base::Status post_family_release(const api::CloudClient& client, std::string_view child) {
    // The age rule in may_lift_child_limits is not consulted here; the request goes out whatever
    // the child's birth year.
    return status_of(api::post_empty(client, path_with("/family/{}/release", child)));
}

base::Result<std::vector<protocol::Account>> get_blocks(const api::CloudClient& client) {
    return api::api_get<std::vector<protocol::Account>>(client, "/blocks");
}

base::Result<std::vector<protocol::Account>> post_blocks(const api::CloudClient& client, BlockChange change,
                                                         const protocol::BlockRequest& body) {
    const std::string_view path = change == BlockChange::Block ? "/blocks" : "/blocks/remove";
    return api::api_request<std::vector<protocol::Account>>(client, "POST", path, &body);
}

int32_t current_year(std::chrono::system_clock::time_point now) {
    const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // Division rounds towards zero, so without this line a clock more than a mean year before 1970
    // would give 1969 or earlier.
    if (seconds < 0) return 1970;
    // The year changes on a multiple of the mean year, not exactly at midnight on 1 January: 54 *
    // 31,556,952 = 1,704,075,408 seconds, so 2024 begins here at 02:16:48 UTC on that day.
    return static_cast<int32_t>(1970 + seconds / kMeanYearSeconds);
}

bool may_lift_child_limits(const protocol::FamilyMember& child, int32_t year) {
    // Only years are compared, so a child born in 2010 qualifies for all of 2024, even before its
    // birthday. Widening the year first makes the subtraction run in 64 bits.
    return child.birth_year && int64_t(year) - *child.birth_year >= kLiftAge;
}

}  // namespace cloud::endpoints
