/*
 * Runs the consent step for mods that want to use online rooms, one pass per frame.
 * mod_online_permission first collects a finished grant request, then draws the dialog while a
 * question waits in the cloud state, and acts on the pressed button only after drawing. Allowing
 * extends the project's consents, writes them out and requests a grant; declining marks the
 * release as refused. Consents are keyed by project, while grants, grant errors and refusals are
 * keyed by release.
 */
#include "cloud/dialogs/online_permission.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "cloud/online_permission.h"
#include "cloud/ui/dialog_body.h"
#include "cloud/ui/screen_text.h"
#include "sys/data_files.h"
#include "ui/gui/widgets.h"

namespace cloud::dialogs {
namespace {

// Indexed by the numeric value of protocol::Scope, so the order must follow that enum; a reordered
// line would tell the player about the wrong permission.
constexpr std::array<std::string_view, 3> kScopeLines{
    "See the list of rooms",
    "Join and leave rooms as you",
    "Create and close rooms as you",
};

}  // namespace

// at() throws std::out_of_range for a scope with no line in the table, so a new scope needs its
// text added along with it.
std::string_view scope_line(protocol::Scope scope) { return kScopeLines.at(std::size_t(scope)); }

void receive_mod_grant(CloudState& cloud) {
    if (!cloud.mod_grant_request) return;
    auto received = cloud.mod_grant_request->answer.try_receive();
    using State = decltype(received.state);
    // The request stays in place while waiting, so the next frame polls it again.
    if (received.state == State::Waiting) return;
    // Both values are read before the reset, which destroys the request holding them.
    const std::string release = std::move(cloud.mod_grant_request->release);
    const bool same_session = cloud.mod_grant_request->origin == cloud.origin();
    cloud.mod_grant_request.reset();
    // An answer for a session that has ended since is nobody's now.
    if (received.state != State::Arrived || !same_session) return;
    if (*received.message) {
        cloud.online_check.grants_by_release.insert_or_assign(release, std::move(**received.message));
    } else {
        cloud.status = fmt::format("Couldn't let the mod play online: {}", received.message->error());
        // Moves the error text out, so the status line has to be formatted first.
        cloud.online_check.grant_errors.insert_or_assign(release, std::move(received.message->error()));
    }
}

void allow_online(CloudState& cloud, const std::filesystem::path& saves) {
    // Taking the question out at once closes the dialog on the next frame and makes a second call
    // return without effect.
    std::optional<OnlineQuestion> question = std::exchange(cloud.online_check.online_question, std::nullopt);
    if (!question) return;
    read_online_consents(cloud, saves);
    // Kept under the project, so that a later version asks only for what it adds.
    std::vector<protocol::Scope>& allowed = (*cloud.online_consents)[question->project];
    // Appends only what is new: with A already allowed and A and C asked for, the list becomes A,
    // C.
    for (protocol::Scope scope : question->permissions)
        if (std::ranges::find(allowed, scope) == allowed.end()) allowed.push_back(scope);
    // A failed write is not retried or shown: the consent still holds for this run.
    (void)sys::write_data_file(saves.parent_path(), saves / kConsentsFile,
                               protocol::to_indented_json(*cloud.online_consents));
    // Asks for the question's own permissions, not for the whole list kept under the project.
    cloud.request_mod_grant(question->release, question->permissions);
}

void decline_online(CloudState& cloud) {
    std::optional<OnlineQuestion> question = std::exchange(cloud.online_check.online_question, std::nullopt);
    if (question) cloud.online_check.declined_releases.insert(question->release);
}

void online_permission_body(const OnlineQuestion& question, std::string_view account_name) {
    ui::heading_text("Play online?");
    ui::text(fmt::format("{} {} wants to:", question.mod_id, question.version));
    for (std::size_t i = 0; i < question.permissions.size(); ++i) {
        ImGui::PushID(int(i));
        ui::text(fmt::format("  •  {}", scope_line(question.permissions[i])));
        ImGui::PopID();
    }
    ui::space(4);
    ui::small_weak_text(fmt::format(
        "It plays as @{}, only in its own rooms. You'll only be asked again if an update requests new permissions.",
        account_name));
    ui::space(8);
}

void online_permission_buttons(OnlineAnswer& answer) {
    if (::ui::gui::button("Allow")) answer = OnlineAnswer::Allow;
    ImGui::SameLine();
    if (::ui::gui::button("Don't allow")) answer = OnlineAnswer::DontAllow;
}

void mod_online_permission(CloudState& cloud, const std::filesystem::path& saves) {
    receive_mod_grant(cloud);
    const std::optional<OnlineQuestion>& question = cloud.online_check.online_question;
    const std::string account_name = cloud.account ? cloud.account->username : "you";
    OnlineAnswer answer = OnlineAnswer::None;
    ui::cloud_dialog(kOnlinePermissionDialogId, question.has_value(), ui::kDialogMaxWidth, [&] {
        online_permission_body(*question, account_name);
        online_permission_buttons(answer);
    });
    // Handled after the dialog call because both answers empty the question that the dialog body
    // reads by reference.
    if (answer == OnlineAnswer::Allow) allow_online(cloud, saves);
    else if (answer == OnlineAnswer::DontAllow) decline_online(cloud);
}

}  // namespace cloud::dialogs
