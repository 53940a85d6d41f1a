#include "cloud/dialogs/terms.h"

#include <imgui.h>

#include <fmt/format.h>

#include "cloud/api/server_url.h"
#include "cloud/session_jobs.h"
#include "cloud/ui/dialog_body.h"
#include "ui/gui/widgets.h"

namespace cloud::dialogs {
namespace {

bool terms_due(const CloudState& cloud) { return cloud.terms && cloud.account && cloud.terms->needs_acceptance(); }

}  // namespace

std::string terms_link_base(const CloudState& cloud) {
    auto client = normalize_server_url(cloud.server, std::nullopt);
    return client ? std::move(client->server) : std::string();
}

void terms_links(std::string_view link_base) {
    ui::dialog_link("Read the Terms", fmt::format("{}/terms", link_base));
    ImGui::SameLine();
    ::ui::gui::label("·");
    ImGui::SameLine();
    ui::dialog_link("Read the Community Guidelines", fmt::format("{}/guidelines", link_base));
}

void terms_buttons(bool busy, TermsAnswer& answer) {
    if (::ui::gui::button("I agree", {!busy, std::nullopt})) answer = TermsAnswer::Agree;
    ImGui::SameLine();
    if (::ui::gui::button("Not now", {!busy, std::nullopt})) answer = TermsAnswer::NotNow;
}

void terms_body(std::string_view link_base, bool busy, TermsAnswer& answer) {
    ui::dialog_heading("Terms and Community Guidelines");
    ui::dialog_text("To upload, submit and claim namespaces, agree to the current Terms and Community Guidelines.");
    terms_links(link_base);
    ui::dialog_space(8);
    terms_buttons(busy, answer);
}

void terms_update(CloudState& cloud) {
    const bool due = terms_due(cloud);
    TermsAnswer answer = TermsAnswer::None;
    const std::string link_base = due ? terms_link_base(cloud) : std::string();
    ui::cloud_dialog(kTermsDialogId, due, ui::kDialogMaxWidth, [&] { terms_body(link_base, cloud.busy(), answer); });
    if (answer == TermsAnswer::NotNow) {
        // Back with the next account status that still asks for agreement.
        cloud.terms.reset();
    } else if (answer == TermsAnswer::Agree) {
        const std::string version = cloud.terms->current;
        cloud.start_job(job_accept_terms(version));
        // Closed at once; a version the server did not record comes back with the next refresh.
        cloud.terms = protocol::TermsStatus{version, version};
    }
}

}  // namespace cloud::dialogs
