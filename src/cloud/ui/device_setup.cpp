/*
 * Draws a form whose three fields edit strings in the cloud state, then its two buttons. The
 * fields come first, so the buttons judge the text as edited this frame.
 */
#include "cloud/ui/device_setup.h"

#include <fmt/format.h>
#include <imgui.h>

#include "cloud/device_lock.h"
#include "cloud/ui/form_field.h"
#include "ui/gui/widgets.h"

namespace cloud::ui {

void device_setup_form(std::string_view username, CloudState& cloud, bool busy) {
    ::ui::gui::label(
        fmt::format("Set this device up for @{}: it signs in as them, and only your PIN signs out.", username));
    // One text is both label and hint: for "sam" it is "@sam's password".
    const std::string password_hint = fmt::format("@{}'s password", username);
    form_field("setup_password", password_hint, cloud.device_setup_password, {.masked = true, .hint = password_hint});
    form_field("setup_pin", "New PIN (4 or more digits)", cloud.device_setup_pin,
               {.masked = true, .hint = "New PIN (4 or more digits)"});
    form_field("setup_pin_again", "PIN again", cloud.device_setup_pin_again, {.masked = true, .hint = "PIN again"});
    // Last, as "Cancel" resets `device_setup_for`: a `username` that views that string must not be
    // read afterwards.
    device_setup_actions(cloud, busy);
}

void device_setup_actions(CloudState& cloud, bool busy) {
    // Checked anew each frame with the same three strings that the click passes on.
    const bool ready = !busy && can_set_up_device(cloud, cloud.device_setup_pin, cloud.device_setup_pin_again,
                                                  cloud.device_setup_password);
    // The set-up step signs in as the form's account, `device_setup_for`.
    if (::ui::gui::button("Set up and sign in", {.enabled = ready}))
        set_up_device(cloud, cloud.device_setup_pin, cloud.device_setup_pin_again, cloud.device_setup_password);
    ImGui::SameLine();
    if (::ui::gui::button("Cancel")) cloud.device_setup_for.reset();
}

}  // namespace cloud::ui
