/*
 * Draws the signed-out user's two forms afresh on each call and turns a press of the main button,
 * or Enter in a field, into one job. create_account_form() picks the form by create_mode; both
 * forms share credential_fields(), attempt_status() and send(), and the links under them go
 * through switch_form(). What is typed or chosen lives in CloudState, so the functions keep
 * nothing between frames. Each form draws its inputs before it works out whether it is ready, so
 * an edit counts in the frame it is made.
 */
#include "cloud/ui/sign_in_forms.h"

#include <fmt/format.h>
#include <imgui.h>

#include <utility>

#include "base/text.h"
#include "cloud/api/server_url.h"
#include "cloud/session_jobs.h"
#include "cloud/ui/choice_lists.h"
#include "cloud/ui/controls.h"
#include "cloud/ui/screen_text.h"
#include "sys/open_url.h"
#include "ui/gui/context.h"
#include "ui/gui/widgets.h"

namespace cloud::ui {

// A status from before the user's own attempt (a refresh that failed) is the server's state,
// which the window around the form shows as its plain status line; what the attempt came to,
// a server out of reach included, is the form's.
bool form_shows_status(const CloudState& cloud) {
    // All three must hold: the user's own attempt, some text, and a text other than the working
    // one.
    return cloud.asked_in_form && !cloud.status.empty() && cloud.status != kWorkingText;
}

namespace {

// Trimmed at both ends: "  ada " is sent as "ada". The field itself keeps what was typed.
std::string sent_username(const CloudState& cloud) { return std::string(base::trim_unicode(cloud.username)); }

// A username of spaces alone trims to nothing and counts as missing. The password is not trimmed,
// so spaces count there.
bool has_credentials(const CloudState& cloud) { return !sent_username(cloud).empty() && !cloud.password.empty(); }

// Both forms' fields: the username (taking the focus when asked), then the password, which
// takes it when Enter left an empty password behind. Whether Enter left either field.
bool credential_fields(CloudState& cloud, bool enabled, std::string_view username_id, std::string_view password_id,
                       std::string_view username_hint) {
    // Reads the request and clears it in one step. Left set, it would pull the keyboard back to
    // the username in every frame.
    const bool focus_username = std::exchange(cloud.focus_username, false);
    const FieldResponse user = labelled_field("Username", cloud.username, false, username_id, enabled, focus_username);
    if (!username_hint.empty()) small_weak_text(username_hint);
    // Judged between the two fields, so Enter in the username with no password yet moves the focus
    // within the same frame. The forms send nothing on that Enter, as has_credentials() is still
    // false.
    const bool focus_password = cloud.password.empty() && user.submitted();
    const FieldResponse pass = labelled_field("Password", cloud.password, true, password_id, enabled, focus_password);
    return user.submitted() || pass.submitted();
}

// Saves the username first, then hands the password over to the job and forgets it here.
void send(CloudState& cloud, const std::filesystem::path& saves, bool create) {
    // Takes the password out of the state, so has_credentials() turns false and a second Enter
    // can't send again until a password is typed. The birth month and year and the agreed Terms
    // version go along with a registration, not with a sign-in.
    cloud.save_config(saves);
    // Lets form_shows_status() pass the outcome of this job on to the form.
    cloud.asked_in_form = true;
    std::string username = sent_username(cloud);
    std::string password = std::exchange(cloud.password, {});
    cloud.start_job(create ? job_register(std::move(username), std::move(password), cloud.birth_year,
                                               cloud.birth_month, std::string(kAgreedTermsVersion))
                                : job_sign_in(std::move(username), std::move(password)));
}

// Under the password field: what the user's own attempt came to.
void attempt_status(const CloudState& cloud) {
    // Without a status not even the space is added, so the rows below move down once one appears.
    if (!form_shows_status(cloud)) return;
    space(4);
    colored_text(cloud.status, kFormStatusColor);
}

// Drops the password but keeps the username, the birth date and the agreement, so going back and
// forth loses none of those. The form being drawn finishes this frame; create_account_form() reads
// the new mode on its next call.
void switch_form(CloudState& cloud, bool create) {
    cloud.create_mode = create;
    cloud.asked_in_form = false;  // the other form's attempt is none of this one's
    cloud.password.clear();
    cloud.focus_username = true;
}

void sign_in_form(bool enabled, CloudState& cloud, const std::filesystem::path& saves) {
    weak_text("To submit and share mods, and play online. Making mods needs no account.");
    space(6);
    // The empty hint leaves out the line under the username.
    const bool entered = credential_fields(cloud, enabled, "account_username", "account_password", "");
    attempt_status(cloud);
    space(8);
    const bool ready = enabled && has_credentials(cloud);
    // The button stands first in the condition because calling it also draws it; with the Enter
    // test in front, it would be missing in the frame that sends. Enter obeys the same `ready` as
    // the button.
    if (main_button("Sign in", ready) || (ready && entered)) send(cloud, saves, false);
    space(6);
    new_here_row(cloud, enabled);
}

void new_account_form(bool enabled, CloudState& cloud, const std::filesystem::path& saves) {
    const bool entered = credential_fields(cloud, enabled, "create_username", "create_password",
                                           "Lowercase letters, digits and hyphens. It's also your namespace (@name) for submitting.");
    small_weak_text("At least 8 characters, not a common one.");
    attempt_status(cloud);
    space(4);
    birth_row(cloud, enabled);
    small_weak_text("Under 13? A parent sets up your account.");
    terms_agreement_row(cloud, enabled);
    space(8);
    // 0 stands for a month or year not chosen yet. The password's length and the age are not
    // checked here; the lines above just tell the user about them.
    const bool ready = enabled && has_credentials(cloud) && cloud.birth_month != 0 && cloud.birth_year != 0 &&
                       cloud.terms_agreed;
    if (main_button("Create account", ready) || (ready && entered)) send(cloud, saves, true);
    space(6);
    have_account_row(cloud, enabled);
}

// `create` is the mode the link leads to, not the one the row is shown in.
void link_row(std::string_view question, std::string_view link_text, CloudState& cloud, bool enabled, bool create) {
    ::ui::gui::label(question);
    ImGui::SameLine();
    if (link(link_text, enabled)) switch_form(cloud, create);
}

}  // namespace

void create_account_form(bool enabled, CloudState& cloud, const std::filesystem::path& saves) {
    if (cloud.create_mode) new_account_form(enabled, cloud, saves);
    else sign_in_form(enabled, cloud, saves);
}

FieldResponse labelled_field(std::string_view label, std::string& text, bool masked, std::string_view id,
                             bool enabled, bool take_focus) {
    ::ui::gui::label(label);
    return form_field(id, label, text, {.masked = masked, .enabled = enabled, .take_focus = take_focus});
}

void birth_row(CloudState& cloud, bool enabled) {
    ::ui::gui::label("Born");
    ImGui::SameLine();
    // An empty name means no month is chosen, and the placeholder takes its place.
    const std::string_view month = month_name(cloud.birth_month);
    drop_down("##birth_month", month.empty() ? std::string("Month") : std::string(month), enabled,
              [&] { birth_month_choices(cloud.birth_month); });
    ImGui::SameLine();
    drop_down("##birth_year", cloud.birth_year == 0 ? std::string("Year") : fmt::format("{}", cloud.birth_year), enabled,
              [&] { birth_year_choices(cloud.birth_year); });
}

void terms_agreement_row(CloudState& cloud, bool enabled) {
    ::ui::gui::checkbox("I agree to the", cloud.terms_agreed, enabled);
    // Built from the state's server on each call, so both links follow a change of server.
    const std::string base = api::server_page_base(cloud.server);
    ImGui::SameLine();
    if (link("Terms", enabled)) sys::open_url(base + "/terms");
    ImGui::SameLine();
    ::ui::gui::label("and");
    ImGui::SameLine();
    if (link("Community Guidelines", enabled)) sys::open_url(base + "/guidelines");
}

void have_account_row(CloudState& cloud, bool enabled) { link_row("Have an account?", "Sign in", cloud, enabled, false); }

void new_here_row(CloudState& cloud, bool enabled) { link_row("New here?", "Create an account", cloud, enabled, true); }

}  // namespace cloud::ui
