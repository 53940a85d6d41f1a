/*
 * Draws one group and sends its buttons' actions to the cloud state as jobs. `group_block` sets
 * the sequence: it works out the viewer's standing once, draws the title, the members and the
 * pending answers for anyone, then stops unless the viewer is the owner or a leader. What a
 * member's entry offers is decided by `removal_of` from the viewer, the group's roles and the
 * state's family list. The `GroupView` is only read; the invite field's text is edited in place,
 * kept in the state under the group's id.
 */
#include "cloud/ui/group_block.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <string>
#include <utility>

#include "base/text.h"
#include "cloud/account_jobs.h"
#include "cloud/cloud_state.h"
#include "cloud/ui/controls.h"
#include "cloud/ui/form_field.h"
#include "cloud/ui/invite_codes.h"
#include "cloud/ui/screen_text.h"
#include "ui/gui/widgets.h"

namespace cloud::ui {
namespace {

constexpr float kInviteFieldWidth = 150;

// Matched by account id, not username; an empty family list gives false.
bool looks_after(const CloudState& state, std::string_view account_id) {
    return std::ranges::any_of(state.family,
                               [&](const protocol::FamilyMember& member) { return member.account.id == account_id; });
}

enum class Removal { None, Leave, Remove };

// Anyone may leave; the owner removes anyone, a leader the plain members (never the owner),
// a guardian the accounts it looks after.
Removal removal_of(const CloudState& state, const protocol::GroupView& group, const GroupViewer& viewer,
                   const protocol::Account& member) {
    // Tested first, so the owner's own entry gets Leave and not Remove.
    if (member.id == viewer.account_id) return Removal::Leave;
    if (viewer.is_owner) return Removal::Remove;
    // A leader facing the owner or another leader is not refused here: the code falls through to
    // the family check, so a leader who looks after that account still gets Remove.
    if (viewer.is_leader && !group.is_leader(member.id) && member.id != group.owner.id) return Removal::Remove;
    if (looks_after(state, member.id)) return Removal::Remove;
    return Removal::None;
}

// Serves "Leave" and "Remove" alike: the request is the same and only the username differs. The
// `false` fills the field that carries the answer in `group_invite_answer`.
void remove_member(CloudState& state, const protocol::GroupView& group, const std::string& username) {
    state.start_job(job_group_user(group.id, endpoints::GroupUserAction::Remove, {username, false}));
}

// Invited accounts ann and bob give "Invited: @ann  @bob". The caller skips the line when nobody
// is invited.
void invited_line(const protocol::GroupView& group) {
    std::string line = "Invited: ";
    for (std::size_t i = 0; i < group.invited.size(); ++i) {
        if (i > 0) line += "  ";
        line += "@" + group.invited[i].username;
    }
    small_weak_text(line);
}

}  // namespace

// The viewer keeps a view of `account_id`, not a copy, so the id must outlive it.
GroupViewer group_viewer(const protocol::GroupView& group, std::string_view account_id) {
    return {account_id, group.owner.id == account_id, group.is_leader(account_id)};
}

void group_block(CloudState& state, const protocol::GroupView& group, std::string_view account_id, bool busy,
                 std::int64_t now_secs) {
    const GroupViewer viewer = group_viewer(group, account_id);
    group_title(group);
    group_members(state, group, viewer, busy);
    for (std::size_t i = 0; i < group.waiting_on_me.size(); ++i) {
        ImGui::PushID(int(i));
        group_invite_answer(state, group, group.waiting_on_me[i], account_id, busy);
        ImGui::PopID();
    }
    if (!viewer.can_manage()) return;
    if (!group.invited.empty()) invited_line(group);
    group_invite_user(state, group, busy);
    small_strong_text("Invite codes");
    for (std::size_t i = 0; i < group.invites.size(); ++i) {
        const protocol::GroupInvite& invite = group.invites[i];
        ImGui::PushID(int(i));
        group_invite_codes(invite_texts(invite, now_secs), group, invite, viewer.is_owner, busy, state);
        ImGui::PopID();
    }
    new_invite_code_form(viewer.is_owner, busy, group, state);
}

void group_title(const protocol::GroupView& group) {
    ::ui::gui::Row row = wrapping_row("group_title");
    row.item([&] { strong_text(group.name); });
    row.item([&] { weak_text(fmt::format("by @{}", group.owner.username)); });
}

void group_members(CloudState& state, const protocol::GroupView& group, const GroupViewer& viewer, bool busy) {
    ::ui::gui::Row row = wrapping_row("group_members");
    for (std::size_t i = 0; i < group.members.size(); ++i) {
        const protocol::Account& member = group.members[i];
        const bool leader = group.is_leader(member.id);
        ImGui::PushID(int(i));
        row.item([&] { text(leader ? fmt::format("@{} (Leader)", member.username) : "@" + member.username); });
        if (viewer.is_owner)
            row.item([&] {
                // The button flips the role: a leader is offered Member, anyone else Leader.
                if (small_button(leader ? "Make member" : "Make leader", !busy))
                    state.start_job(job_group_role(
                        group.id, {member.username, leader ? protocol::GroupRole::Member : protocol::GroupRole::Leader}));
            });
        switch (removal_of(state, group, viewer, member)) {
        case Removal::Leave:
            row.item([&] {
                if (small_button("Leave", !busy)) remove_member(state, group, member.username);
            });
            break;
        case Removal::Remove:
            row.item([&] {
                // The third argument names the member, because the visible word is the same on
                // every entry.
                if (small_button("Remove", !busy, fmt::format("Remove @{}", member.username)))
                    remove_member(state, group, member.username);
            });
            break;
        case Removal::None: break;
        }
        ImGui::PopID();
    }
}

void group_invite_answer(CloudState& state, const protocol::GroupView& group, const protocol::Account& invited,
                         std::string_view account_id, bool busy) {
    ::ui::gui::Row row = wrapping_row("group_invite_answer");
    // The invited account need not be the viewer, so the answer below goes out under the invited
    // account's username.
    const std::string who = invited.id == account_id ? std::string("you") : "@" + invited.username;
    row.item([&] { text(fmt::format("{} invited to join", who)); });
    for (const bool accept : {true, false})
        row.item([&] {
            if (small_button(accept ? "Accept" : "Decline", !busy))
                state.start_job(job_group_user(group.id, endpoints::GroupUserAction::Answer, {invited.username, accept}));
        });
}

void group_invite_user(CloudState& state, const protocol::GroupView& group, bool busy) {
    ::ui::gui::Row row = wrapping_row("group_invite_user");
    // `[]` makes an empty text the first time a group is drawn, which gives each group a field of
    // its own.
    std::string& typed = state.invite_user_texts[group.id];
    row.item([&] {
        form_field("invite_user", "", typed, {.width = kInviteFieldWidth, .hint = "Username to invite"});
    });
    const std::string username(base::trim_unicode(typed));
    row.item([&] {
        if (!::ui::gui::button("Invite", {.enabled = !busy && !username.empty(), .accessible_label = {}})) return;
        // Erasing the entry leaves `typed` dangling, so nothing from here on may use that
        // reference; `username` is a separate string and still feeds the request.
        state.invite_user_texts.erase(group.id);
        state.start_job(job_group_user(group.id, endpoints::GroupUserAction::Invite, {username, false}));
    });
}

}  // namespace cloud::ui
