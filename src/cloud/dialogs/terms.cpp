/*
 * Asks a signed-in user to accept the current terms and starts the job that records the agreement.
 * terms_update works out afresh each frame whether the dialog is due, lets the body note the
 * pressed button in a TermsAnswer, and changes the cloud state only after drawing. Either answer
 * closes the dialog by changing cloud.terms.
 */
#include "cloud/dialogs/terms.h"

#include <imgui.h>

#include <string>

#include <fmt/format.h>

#include "cloud/api/server_url.h"
#include "cloud/session_jobs.h"
#include "cloud/ui/dialog_body.h"
#include "cloud/ui/screen_text.h"
#include "sys/open_url.h"
#include "ui/gui/widgets.h"

namespace cloud::dialogs {
namespace {

// Both optionals are tested before the terms are read, so being signed out or having no terms
// simply means nothing is due.
bool terms_due(const CloudState& cloud) { return cloud.terms && cloud.account && cloud.terms->needs_acceptance(); }

}  // namespace

void terms_links(std::string_view link_base) {
    // A system without a browser leaves nothing to tell.
    if (ui::link("Read the Terms")) (void)sys::open_url(fmt::format("{}/terms", link_base));
    ImGui::SameLine();
    ::ui::gui::label("·");
    ImGui::SameLine();
    if (ui::link("Read the Community Guidelines")) (void)sys::open_url(fmt::format("{}/guidelines", link_base));
}

// The answer is written only on a press, so the caller must start it at None.
void terms_buttons(bool busy, TermsAnswer& answer) {
    if (::ui::gui::button("I agree", {!busy, std::nullopt})) answer = TermsAnswer::Agree;
    ImGui::SameLine();
    if (::ui::gui::button("Not now", {!busy, std::nullopt})) answer = TermsAnswer::NotNow;
}

void terms_body(std::string_view link_base, bool busy, TermsAnswer& answer) {
    ui::heading_text("Terms and Community Guidelines");
    ui::text("To upload, submit and claim namespaces, agree to the current Terms and Community Guidelines.");
    terms_links(link_base);
    ui::space(8);
    terms_buttons(busy, answer);
}

void terms_update(CloudState& cloud) {
    const bool due = terms_due(cloud);
    TermsAnswer answer = TermsAnswer::None;
    const std::string link_base = due ? api::server_page_base(cloud.server) : std::string();
    ui::cloud_dialog(kTermsDialogId, due, ui::kDialogMaxWidth, [&] { terms_body(link_base, cloud.busy(), answer); });
    if (answer == TermsAnswer::NotNow) {
        // Back with the next account status that still asks for agreement.
        cloud.terms.reset();
    } else if (answer == TermsAnswer::Agree) {
        // A copy of its own, because cloud.terms is replaced below while the version is still
        // needed for the job and for both members of the new status.
        const std::string version = cloud.terms->current;
        cloud.start_job(job_accept_terms(version));
        // Closed at once; a version the server did not record comes back with the next refresh.
        cloud.terms = protocol::TermsStatus{version, version};
    }
}

}  // namespace cloud::dialogs
