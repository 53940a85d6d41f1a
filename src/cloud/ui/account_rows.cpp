/*
 * Draws the account and server rows with ImGui and applies each click at once, either by changing
 * the cloud state or by starting a job on it. The signed-in line nests its actions, which nest the
 * popup panel, all drawn in one pass. Callers pass `busy` to grey out or hide the actions that
 * have to wait for a running job. The recent-server row differs: it only reports the choice, for
 * the caller to act on after its loop.
 */
#include "cloud/ui/account_rows.h"

#include <fmt/format.h>
#include <imgui.h>

#include "cloud/device_lock.h"
#include "cloud/session_jobs.h"
#include "cloud/ui/form_field.h"
#include "cloud/ui/screen_text.h"
#include "ui/gui/widgets.h"
#include "modui/right_aligned.h"

namespace cloud::ui {
namespace {

constexpr float kPasswordWidth = 280;
constexpr float kPinWidth = 110;

// Attaches to the item drawn last, so it has to follow its button or label directly. The length is
// passed because a string_view need not end in a null byte.
void tooltip(std::string_view text) { ImGui::SetItemTooltip("%.*s", int(text.size()), text.data()); }

bool button(std::string_view label, bool enabled) { return ::ui::gui::button(label, {.enabled = enabled}); }

}  // namespace

void signed_in_line(std::string_view username, std::string_view server, bool locked, bool busy, CloudState& cloud) {
    const std::string line = fmt::format("Signed in as @{}", username);
    ::ui::gui::label(line);
    tooltip(fmt::format("On {}", server));
    ImGui::SameLine();
    account_line_actions(locked, busy, cloud, server);
}

void account_line_actions(bool locked, bool busy, CloudState& cloud, std::string_view server) {
    modui::right_aligned("account_line", [&] {
        if (!locked) {
            if (button("Sign out", !busy)) cloud.start_job(job_sign_out());
            ImGui::SameLine();
        }
        if (::ui::gui::button("\u22ef##account_options", {.accessible_label = "Account options"}))
            ImGui::OpenPopup("account_options");
        // The popup is opened and begun in the same ID scope, since ImGui derives its ID from the
        // scope. EndPopup belongs only to a BeginPopup that returned true.
        if (ImGui::BeginPopup("account_options")) {
            server_session_panel(server, locked, busy, cloud);
            ImGui::EndPopup();
        }
    });
}

void server_session_panel(std::string_view server, bool locked, bool busy, CloudState& cloud) {
    small_weak_text(fmt::format("Server: {}", server));
    if (locked) return;
    // The click is held in a variable so that the tooltip can be attached to the button before the
    // early return.
    const bool disconnect = button("Disconnect on this device", !busy);
    tooltip("Forget the session here without telling the server (when it can't be reached)");
    if (!disconnect) return;
    cloud.forget_session();
    cloud.status = "Disconnected on this device; the server session may still be active";
    ImGui::CloseCurrentPopup();
}

void device_signed_in_row(bool busy, CloudState& cloud, const std::filesystem::path& saves) {
    if (button("Retry now", !busy)) {
        cloud.reconnect_at.reset();
        cloud.start_job(job_check_session());
    }
    ImGui::SameLine();
    if (button("Sign out on this device", !busy)) {
        cloud.forget_session();
        // Written after forgetting, so the config is saved from the state as forget_session left
        // it.
        cloud.save_config(saves);
        cloud.status = "Signed out on this device";
    }
}

void password_row(std::string& password) {
    ::ui::gui::label("Password");
    ImGui::SameLine();
    form_field("device_password", "Password", password, {.masked = true, .width = kPasswordWidth});
}

void guardian_unlock(CloudState& cloud, const std::filesystem::path& saves) {
    form_field("guardian_pin", "Guardian PIN", cloud.pin_input,
               {.masked = true, .width = kPinWidth, .hint = "Guardian PIN"});
    ImGui::SameLine();
    // Open while a job runs: lifting the lock needs no server.
    if (button("Unlock", true)) unlock_device(cloud, saves, cloud.pin_input);
}

void server_row(CloudState& cloud, bool busy, const std::filesystem::path& saves) {
    ::ui::gui::label(fmt::format("Server: {}", cloud.server));
    // While a job runs neither button shows, but `server_editor_open` keeps its value, so the row
    // comes back as it was.
    if (busy) return;
    ImGui::SameLine();
    if (!cloud.server_editor_open) {
        if (::ui::gui::button("Change", {.accessible_label = "Change the server"})) cloud.server_editor_open = true;
    } else if (button("Done", true)) {
        cloud.asked_in_form = true;
        cloud.server_editor_open = !cloud.use_server(saves);
    }
}

void recent_server_row(bool busy, const std::string& entry, std::optional<std::string>& use,
                       std::optional<std::string>& forget) {
    // Each of these rows has a button labelled "Forget"; the entry on the ID stack keeps them
    // apart when several rows are drawn.
    ImGui::PushID(entry.c_str());
    if (small_button(fmt::format("Use {}", entry), !busy)) use = entry;
    ImGui::SameLine();
    const std::string forget_label = fmt::format("Forget {}", entry);
    if (small_button("Forget", !busy, forget_label)) forget = entry;
    tooltip(forget_label);
    ImGui::PopID();
}

}  // namespace cloud::ui
