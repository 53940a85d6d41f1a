/*
 * Draws friend names and friend requests with ImGui and turns clicks into jobs. The account data
 * passed in is only read; a press hands a request to `state.start_job`, and `busy` disables the
 * buttons. Both "Remove" buttons go through one helper, where an optional username tells whose
 * friendship ends. The ask form alone edits the state in place: its typed text and the choice of
 * whom it asks for stay there between frames.
 */
#include "cloud/ui/friend_rows.h"

#include <fmt/format.h>
#include <imgui.h>

#include <string>

#include "base/text.h"
#include "cloud/account_jobs.h"
#include "cloud/ui/choice_lists.h"
#include "cloud/ui/controls.h"
#include "cloud/ui/form_field.h"
#include "cloud/ui/screen_text.h"
#include "ui/gui/rows.h"
#include "ui/gui/widgets.h"

namespace cloud::ui {
namespace {

constexpr float kNameFieldWidth = 160;

std::string handle(const protocol::Account& account) { return "@" + account.username; }

// `child` is empty for a friend of the signed-in account and holds the child's username when the
// friendship belongs to a looked-after account.
void remove_friend(CloudState& state, const std::string& username, std::optional<std::string> child) {
    state.start_job(job_remove_friend(protocol::AddFriendRequest{username, std::move(child)}));
}

}  // namespace

void friend_row(const protocol::Account& friend_account, bool busy, CloudState& state) {
    ::ui::gui::label(handle(friend_account));
    ImGui::SameLine();
    if (small_button("Remove", !busy)) remove_friend(state, friend_account.username, std::nullopt);
}

void friends_list(const protocol::ChildFriends& child, bool busy, CloudState& state) {
    ::ui::gui::Row row = wrapping_row("child_friends");
    row.item([&] { ::ui::gui::label(fmt::format("@{}'s friends:", child.child.username)); });
    if (child.friends.empty()) row.item([] { ::ui::gui::label("none yet"); });
    for (std::size_t i = 0; i < child.friends.size(); ++i) {
        const protocol::Account& friend_account = child.friends[i];
        // The "Remove" buttons share one label, so the index keeps their ImGui ids apart; each
        // push needs its pop in the same pass.
        ImGui::PushID(int(i));
        row.item([&] { ::ui::gui::label(handle(friend_account)); });
        row.item([&] {
            if (small_button("Remove", !busy)) remove_friend(state, friend_account.username, child.child.username);
        });
        ImGui::PopID();
    }
}

void friend_requests(const protocol::FriendRequest& request, bool busy, CloudState& state) {
    ::ui::gui::Row row = wrapping_row("friend_request");
    row.item([&] {
        ::ui::gui::label(
            fmt::format("@{} asks to be friends with @{}", request.requester.username, request.target.username));
    });
    for (const bool accept : {true, false}) {
        row.item([&] {
            if (small_button(accept ? "Approve" : "Decline", !busy))
                state.start_job(job_answer_friend(
                    protocol::FriendAnswerRequest{request.requester.username, request.target.username, accept}));
        });
    }
}

void ask_friend_form(CloudState& state, bool busy) {
    form_field("friend_input", {}, state.friend_input, {.width = kNameFieldWidth, .hint = "Friend's username"});
    if (!state.family.empty()) {
        ImGui::SameLine();
        // With "ann" chosen the list shows "for @ann"; with nobody chosen, "for me".
        const std::string shown = state.friend_for ? "for @" + *state.friend_for : std::string("for me");
        drop_down("##friend_for", shown, true, [&] { friend_for_choices(state.friend_for, state.family); });
    }
    // A leading "@" is the user's to type: the server reads the name as it comes.
    const std::string name(base::trim_unicode(state.friend_input));
    ImGui::SameLine();
    if (::ui::gui::button("Ask", {.enabled = !name.empty() && !busy})) {
        // The request gets a copy, so the choice of child stays for the next one. `name` is a
        // string of its own too, which lets the input be cleared before the job is built.
        std::optional<std::string> for_child = state.friend_for;
        state.friend_input.clear();
        state.start_job(job_ask_friend(protocol::AddFriendRequest{name, std::move(for_child)}));
    }
}

}  // namespace cloud::ui
