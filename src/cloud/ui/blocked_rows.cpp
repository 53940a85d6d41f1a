/*
 * Draws one blocked player's row and the block-by-name form, each handing its action to
 * CloudState, with both buttons disabled while a job runs.
 */
#include "cloud/ui/blocked_rows.h"

#include <imgui.h>

#include "base/text.h"
#include "cloud/account_jobs.h"
#include "cloud/ui/form_field.h"
#include "cloud/ui/screen_text.h"
#include "ui/gui/widgets.h"

namespace cloud::ui {

void blocked_list(const std::string& username, bool busy, CloudState& state) {
    ::ui::gui::label("@" + username);
    ImGui::SameLine();
    if (small_button("Unblock", !busy)) state.start_job(job_unblock(protocol::BlockRequest{username}));
}

void block_form(CloudState& state, bool busy) {
    form_field("block_input", {}, state.block_input, {.width = 160, .hint = "Username to block"});
    std::string_view name = base::trim_unicode(state.block_input);
    while (name.starts_with('@')) name.remove_prefix(1);
    ImGui::SameLine();
    if (::ui::gui::button("Block", {.enabled = !name.empty() && !busy})) {
        // Copied before the clear, because `name` is a view into block_input's text and would
        // refer to erased characters afterwards.
        std::string username(name);
        state.block_input.clear();
        state.block_player(std::move(username));
    }
}

}  // namespace cloud::ui
