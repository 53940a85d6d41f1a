/*
 * Draws the selected account tab: a title, then one page chosen by `account_tab`, run afresh every
 * frame on the shared CloudState. The pages here read the state, pass `busy` down to rows and
 * forms, and let those start the work or change the state. Because a row's click can alter the
 * very list being drawn, they loop over copies taken before the loop. The family, friends and
 * groups pages draw nothing until the account status is known, and a limited account gets shorter
 * account, family and friends pages.
 */
#include "cloud/ui/account_screen.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>
#include <cstddef>

#include "cloud/account_jobs.h"
#include "cloud/api/server_url.h"
#include "cloud/cloud_state.h"
#include "cloud/endpoints/social.h"
#include "cloud/mod_link.h"
#include "cloud/session_jobs.h"
#include "cloud/ui/account_section.h"
#include "cloud/ui/account_tabs.h"
#include "cloud/ui/content_filters.h"
#include "cloud/ui/controls.h"
#include "cloud/ui/device_setup.h"
#include "cloud/ui/family_rows.h"
#include "cloud/ui/moderation_tab.h"
#include "cloud/ui/publish_requests.h"
#include "cloud/ui/group_block.h"
#include "cloud/ui/group_forms.h"
#include "cloud/ui/blocked_rows.h"
#include "cloud/ui/contact_rows.h"
#include "cloud/ui/friend_rows.h"
#include "cloud/ui/screen_text.h"

namespace cloud::ui {
namespace {

constexpr float kTitleSize = 18;

std::vector<std::string> usernames(const std::vector<protocol::Account>& accounts) {
    std::vector<std::string> names;
    names.reserve(accounts.size());
    for (const protocol::Account& account : accounts) names.push_back(account.username);
    return names;
}

// Draws `row` for each item under an id of its place, so that repeated entries of a server's
// list stay apart.
template <typename Item, typename Row>
void each_row(const std::vector<Item>& items, Row&& row) {
    // The ID is the position, not the content: two entries named "ann" at places 0 and 1 get the
    // IDs 0 and 1, so a click on one is not taken for the other.
    for (std::size_t i = 0; i < items.size(); ++i) {
        ImGui::PushID(int(i));
        row(items[i]);
        ImGui::PopID();
    }
}

// Section heading after `gap` points of space.
void section(float gap, std::string_view heading) {
    space(gap);
    strong_text(heading);
}

// Shows the sign-in section first, then namespaces and contacts. A limited account skips the
// namespaces block but still gets the contact forms; while the status is unknown the account is
// treated as not limited.
void account_page(CloudState& state, const std::filesystem::path& saves) {
    account_section(state, saves);
    const std::optional<protocol::AccountStatus>& status = state.account_status;
    if (!(status && status->limited)) {
        section(10, "Namespaces");
        small_weak_text("Where your submitted mods live (@name/mod). Yours:");
        // A copy: a row below may replace the list while it is shown.
        const std::vector<std::string> namespaces = state.namespaces;
        // An account without namespaces is shown its own name instead: for user "ann" an empty
        // list gives "@ann", while "ann" and "club" are joined on one line as "@ann   @club".
        const std::vector<std::string> handles =
            namespaces.empty() ? format_handles({state.account ? state.account->username : std::string()})
                               : format_handles(namespaces);
        text(fmt::format("{}", fmt::join(handles, "   ")));
        claim_namespace_row(state, status && status->moderator);
    }
    // Before `busy`: the load runs in the background and leaves the forms usable.
    load_contacts_when_due(state);
    const bool busy = state.busy();
    section(10, "Publisher contact");
    small_weak_text("Required to submit (for DMCA, abuse, or broken-package notices).");
    publisher_contact_form(state, busy);
    const std::vector<std::string> namespaces = state.namespaces;
    for (const std::string& name : namespaces) {
        // For user "ann" with the namespaces "ann" and "club", only "@club contact" follows the
        // publisher form. Without an account no name is skipped.
        if (state.account && name == state.account->username) continue;
        section(6, fmt::format("@{} contact", name));
        namespace_contact_section(name, state, busy);
    }
}

// Plain text apart from the last button, which needs both `can_release` in the status and a device
// without a lock. The button comes after everything that reads `status`, which refers into the
// state.
void limited_family_page(CloudState& state, const protocol::AccountStatus& status) {
    strong_text("A limited account");
    const std::string guardian = status.guardian ? "@" + *status.guardian : "your guardian";
    text(fmt::format("Looked after by {}. Submitting, sharing and namespaces go through them.", guardian));
    text(status.online ? "Online play: on, with your family." : "Online play: off (your guardian can turn it on).");
    if (status.can_release && !state.device_lock) lift_own_limits_button(state, state.busy());
}

void family_page(CloudState& state, const std::filesystem::path& saves) {
    if (!state.account_status) return;
    // The lock is handled before the limited check, so the guardian's unlock row is there for a
    // limited account as well.
    if (state.device_lock) {
        ImGui::Separator();
        strong_text("Guardian");
        device_unlock_row(state, saves);
    }
    if (state.account_status->limited) return limited_family_page(state, *state.account_status);
    small_weak_text("Accounts you look after: they play only what you allow, and online only with family.");
    // The network line is left out when the server address cannot be normalised.
    if (auto client = api::normalize_server_url(state.server, state.token)) family_network_line(*client);
    const bool busy = state.busy();
    const std::int32_t year = endpoints::current_year();
    const std::vector<protocol::FamilyMember> family = state.family;
    for (const protocol::FamilyMember& member : family) {
        family_member_row(member, busy, state, year);
        member_content(state, member, busy);
    }
    if (state.device_setup_for) {
        // The form gets its own copy of the name, which stays valid if a button in the form clears
        // `device_setup_for`.
        const std::string username = *state.device_setup_for;
        group_frame([&] { device_setup_form(username, state, busy); });
    }
    child_credentials_row(state);
    add_child_form(state, year, busy);
}

void requests_page(CloudState& state, const std::filesystem::path& saves) {
    small_weak_text("Experiences the accounts you look after want to submit: try them, then submit or decline.");
    const bool busy = state.busy();
    const std::optional<std::filesystem::path> mods = mods_folder(saves);
    const std::vector<protocol::PublishRequest> requests = state.publish_requests;
    for (const protocol::PublishRequest& request : requests)
        group_frame([&] { publish_request_block(request, mods, busy, state); });
}

void friends_page(CloudState& state) {
    if (!state.account_status) return;
    const protocol::FriendsView friends = state.friends;
    // A limited account only gets a list of names: no requests, no form, and "none yet" when it
    // has no friends.
    if (state.account_status->limited) {
        const std::vector<std::string> handles = format_handles(usernames(friends.friends));
        text(handles.empty() ? std::string("none yet") : fmt::format("{}", fmt::join(handles, "  ")));
        small_weak_text("Your guardian adds friends for you. You play online only with family and friends.");
        return;
    }
    const bool busy = state.busy();
    each_row(friends.friends, [&](const protocol::Account& account) { friend_row(account, busy, state); });
    each_row(friends.children, [&](const protocol::ChildFriends& child) { friends_list(child, busy, state); });
    each_row(friends.waiting_on_me,
             [&](const protocol::FriendRequest& request) { friend_requests(request, busy, state); });
    for (const protocol::FriendRequest& request : friends.waiting_on_others)
        small_weak_text(fmt::format("@{} \u2192 @{}: waiting for an answer", request.requester.username,
                                    request.target.username));
    ask_friend_form(state, busy);
    small_weak_text("Just a username: no messages. They (or their guardian) approve.");
}

void groups_page(CloudState& state) {
    if (!state.account_status || !state.account) return;
    const bool busy = state.busy();
    small_weak_text("A class, a club, your family's own worlds: experiences can be shared with just a group.");
    join_group_form(state, busy);
    space(4);
    // One clock reading in whole seconds since the epoch, shared by all the groups so that they
    // are judged against the same moment.
    const std::int64_t now_secs =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Copies: a box's button may replace the list or the account while it is drawn.
    const std::vector<protocol::GroupView> groups = state.groups;
    const std::string account_id = state.account->id;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        ImGui::PushID(int(i));
        group_frame([&] { group_block(state, groups[i], account_id, busy, now_secs); });
        ImGui::PopID();
    }
    make_group_form(state, busy);
}

void blocked_page(CloudState& state) {
    small_weak_text("Players you've blocked: no shared rooms, and their friend requests don't reach you.");
    const bool busy = state.busy();
    // Only the names are copied out, so a click in a row may change `state.blocked` while the loop
    // still runs.
    const std::vector<std::string> blocked = usernames(state.blocked);
    each_row(blocked, [&](const std::string& username) { blocked_list(username, busy, state); });
    block_form(state, busy);
}

}  // namespace

void account_screen(CloudState& state, const std::filesystem::path& saves) {
    title_text(tab_title(state.account_tab), kTitleSize);
    space(2);
    using namespace account_tab;
    switch (state.account_tab) {
    case kAccount: return account_page(state, saves);
    case kFamily: return family_page(state, saves);
    case kFriends: return friends_page(state);
    case kGroups: return groups_page(state);
    case kRequests: return requests_page(state, saves);
    case kBlocked: return blocked_page(state);
    case kModeration: return moderation_tab(state, mods_folder(saves));
    // An id outside the seven tabs draws no page under the title.
    default: return;
    }
}

}  // namespace cloud::ui
