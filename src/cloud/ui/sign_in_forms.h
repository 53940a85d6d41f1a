#pragma once
// The sign-in and create-account forms of a signed-out user, one at a time with a link to the
// other. Both edit the cloud state's username and password, check only that what they need
// is there, save cloud.json and start one job: the sign-in or the registration.
#include <filesystem>
#include <string>
#include <string_view>

#include "cloud/cloud_state.h"
#include "cloud/ui/form_field.h"

namespace cloud::ui {

// The version of the Terms that the create-account box agrees to, fixed in the client.
inline constexpr std::string_view kAgreedTermsVersion = "2026-11-24";

// Whether the sign-in and create-account forms show the status under their password field:
// every text but the one of a job at work, once the user sent the form or chose a server.
bool form_shows_status(const CloudState& cloud);

// The form of the current mode; every widget is disabled unless `enabled`.
void create_account_form(bool enabled, CloudState& cloud, const std::filesystem::path& saves);

// A label ("Username", "Password") above a field as wide as the area under `id`; masked
// fields hide their characters. `take_focus` gives it the keyboard in this frame.
FieldResponse labelled_field(std::string_view label, std::string& text, bool masked, std::string_view id,
                             bool enabled = true, bool take_focus = false);

// "Born" with the month ("Month" unchosen) and year ("Year" unchosen) drop-downs.
void birth_row(CloudState& cloud, bool enabled);
// "I agree to the" box, then the "Terms" and "Community Guidelines" links of the server.
void terms_agreement_row(CloudState& cloud, bool enabled);
// "Have an account?" and the link back to the sign-in form.
void have_account_row(CloudState& cloud, bool enabled);
// "New here?" and the link to the create-account form.
void new_here_row(CloudState& cloud, bool enabled);

}  // namespace cloud::ui
