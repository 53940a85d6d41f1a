/*
 * Draws two one-line forms whose text lives in the cloud state, and turns a button press into a
 * join or a job that makes a group. Both trim the text into a string of their own and disable the
 * button while that is empty or `busy` is set. What `form_field` returns is dropped, which is why
 * Enter triggers nothing.
 */
#include "cloud/ui/group_forms.h"

#include <imgui.h>

#include <string>

#include "base/text.h"
#include "cloud/account_jobs.h"
#include "cloud/cloud_state.h"
#include "cloud/ui/controls.h"
#include "cloud/ui/form_field.h"
#include "ui/gui/widgets.h"

namespace cloud::ui {
namespace {

constexpr float kJoinCodeFieldWidth = 170, kGroupNameWidth = 160;

}  // namespace

void join_group_form(CloudState& state, bool busy) {
    ::ui::gui::Row row = wrapping_row("join_group");
    row.item([&] { form_field("invite_code", "", state.invite_code, {.width = kJoinCodeFieldWidth, .hint = "Invite code or link"}); });
    const std::string typed(base::trim_unicode(state.invite_code));
    row.item([&] {
        if (::ui::gui::button("Join with code", {.enabled = !busy && !typed.empty(), .accessible_label = {}}))
            state.join_group(typed);
    });
}

void make_group_form(CloudState& state, bool busy) {
    form_field("group_name", "", state.group_name_input, {.width = kGroupNameWidth, .hint = "New group's name"});
    ImGui::SameLine();
    const std::string name(base::trim_unicode(state.group_name_input));
    if (!::ui::gui::button("Make group", {.enabled = !busy && !name.empty(), .accessible_label = {}})) return;
    // `name` is already a copy, so emptying the field first does not touch the request.
    state.group_name_input.clear();
    state.start_job(job_make_group(protocol::NameRequest{name}));
}

}  // namespace cloud::ui
