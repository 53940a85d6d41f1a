/*
 * Draws the family page's rows from the cloud state and writes what is typed or chosen straight
 * back into it. A click starts a job, opens a web page or changes local state, as unlocking and
 * picking an account for this device do. `busy` disables the controls that start jobs, but not the
 * fields, the drop-downs or those local actions. Adding a child is spread over two functions that
 * meet in the state: one draws the credentials, the other the birth date and the button that reads
 * them all.
 */
#include "cloud/ui/family_rows.h"

#include <fmt/format.h>
#include <imgui.h>

#include <string>
#include <utility>

#include "base/text.h"
#include "cloud/account_jobs.h"
#include "cloud/device_lock.h"
#include "cloud/endpoints/social.h"
#include "cloud/session_jobs.h"
#include "cloud/ui/choice_lists.h"
#include "cloud/ui/controls.h"
#include "cloud/ui/form_field.h"
#include "cloud/ui/screen_text.h"
#include "sys/open_url.h"
#include "ui/gui/widgets.h"

namespace cloud::ui {
namespace {

constexpr float kPinWidth = 90;
constexpr float kCredentialWidth = 130;
// Compared with `size()`, so it counts bytes of the UTF-8 text.
constexpr std::size_t kMinChildPassword = 8;

bool button(std::string_view label, bool enabled, std::optional<std::string> accessible_label = std::nullopt) {
    return ::ui::gui::button(label, {.enabled = enabled, .accessible_label = std::move(accessible_label)});
}

// Zero stands for nothing chosen yet: a month of 0 shows "Month", 7 shows "7".
std::string number_or(std::int64_t value, std::string_view unchosen) {
    return value == 0 ? std::string(unchosen) : fmt::format("{}", value);
}

}  // namespace

void device_unlock_row(CloudState& cloud, const std::filesystem::path& saves) {
    form_field("unlock_pin", "PIN", cloud.pin_input, {.masked = true, .width = kPinWidth, .hint = "PIN"});
    ImGui::SameLine();
    if (button("Unlock this device", true)) unlock_device(cloud, saves, cloud.pin_input);
}

void family_network_line(const api::CloudClient& client) {
    ::ui::gui::Row row = wrapping_row("family_network");
    row.item([] { ::ui::gui::label("Only your family's accounts on your home network:"); });
    row.item([&] {
        if (link("claim it on the website")) sys::open_url(client.server + "/network");
    });
}

void family_member_row(const protocol::FamilyMember& member, bool busy, CloudState& cloud, std::int32_t current_year) {
    const std::string& name = member.account.username;
    // The name scopes the ids, as each member's row repeats the same labels.
    ImGui::PushID(name.data(), name.data() + name.size());
    ::ui::gui::Row row = wrapping_row("family_member");
    row.item([&] { ::ui::gui::label(fmt::format("@{}", name)); });
    row.item([&] {
        // A copy: the row shows the server's value until the refresh after the change.
        bool wanted = member.online;
        // The visible label is the same in each row, so the accessible one carries the name.
        if (::ui::gui::checkbox("Online with family", wanted, !busy, fmt::format("@{} online with family", name)))
            cloud.start_job(job_family_online(name, protocol::SetOnlineRequest{wanted}));
    });
    if (endpoints::may_lift_child_limits(member, current_year))
        row.item([&] {
            if (button("Lift limits", !busy, fmt::format("Lift limits of @{}", name)))
                cloud.start_job(job_family_release(name));
        });
    // Not tied to `busy`: the click only notes the account in the state and starts no job.
    if (!cloud.device_lock)
        row.item([&] {
            if (button("Use this device for them", true, fmt::format("Use this device for @{}", name)))
                cloud.device_setup_for = name;
        });
    ImGui::PopID();
}

void child_credentials_row(CloudState& cloud) {
    form_field("child_username", "Their username", cloud.child_username,
               {.width = kCredentialWidth, .hint = "Their username"});
    ImGui::SameLine();
    form_field("child_password", "Their password", cloud.child_password,
               {.masked = true, .width = kCredentialWidth, .hint = "Their password"});
}

void add_child_form(CloudState& cloud, std::int32_t current_year, bool busy) {
    ::ui::gui::label("Born");
    ImGui::SameLine();
    // The list writes the number that the button's text was made from, so a choice shows on the
    // next frame.
    drop_down("##child_month", number_or(cloud.child_birth_month, "Month"), true,
              [&] { child_month_choices(cloud.child_birth_month); });
    ImGui::SameLine();
    drop_down("##child_year", number_or(cloud.child_birth_year, "Year"), true,
              [&] { child_year_choices(cloud.child_birth_year, current_year); });
    ImGui::SameLine();
    // A view of the typed name, so it must be copied into the request before that string is
    // cleared. A name of white space only trims to nothing and keeps "Add" disabled.
    const std::string_view username = base::trim_unicode(cloud.child_username);
    const bool ready = !username.empty() && cloud.child_password.size() >= kMinChildPassword &&
                       cloud.child_birth_month != 0 && cloud.child_birth_year != 0 && !busy;
    if (!button("Add", ready)) return;
    // The exchange hands over the password and empties its field in one step. The birth month and
    // year stay chosen.
    protocol::AddChildRequest body{std::string(username), std::exchange(cloud.child_password, {}),
                                   cloud.child_birth_year, cloud.child_birth_month};
    // Emptied before the start: a dropped request loses what was typed.
    cloud.child_username.clear();
    cloud.start_job(job_add_child(std::move(body)));
}

void lift_own_limits_button(CloudState& cloud, bool busy) {
    if (button("Lift my limits (I'm 18 or over)", !busy)) cloud.start_job(job_lift_own_limits());
}

}  // namespace cloud::ui
