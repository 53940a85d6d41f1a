/*
 * Draws the namespace claim row and the contact forms, editing text buffers held in CloudState and
 * starting a job when something is claimed or saved. The publisher form edits its two buffers
 * directly. A namespace's section instead works on copies of its own buffers, compares them with
 * the publisher's to decide whether the reuse box is ticked, and writes them back at the end of
 * each draw.
 */
#include "cloud/ui/contact_rows.h"

#include <imgui.h>

#include <algorithm>

#include "base/text.h"
#include "cloud/account_jobs.h"
#include "cloud/ui/form_field.h"
#include "cloud/ui/screen_text.h"
#include "protocol/names.h"
#include "ui/gui/widgets.h"

namespace cloud::ui {
namespace {

constexpr float kClaimButtonRoom = 80;
constexpr float kNameWidth = 140;
constexpr float kEmailWidth = 180;

void claim_hint(std::string_view name, bool moderator) {
    // An empty field gets the neutral hint, so nothing looks wrong before typing starts. Past this
    // test a valid name can only be a reserved one, which is how the next statement picks its
    // message.
    if (name.empty() || claimable_namespace(name, moderator))
        return small_weak_text("Lowercase letters, digits and single hyphens.");
    colored_text(protocol::is_valid_name(name) ? "That name is reserved for Morvic."
                                               : "Lowercase letters, digits and single hyphens (not at either end).",
                 kFormStatusColor);
}

// "Name" and "Email" with their fields on one line.
void contact_fields(std::string& name, std::string& email, std::string_view name_hint, std::string_view email_hint) {
    ::ui::gui::label("Name");
    ImGui::SameLine();
    form_field("contact_name", {}, name, {.width = kNameWidth, .hint = name_hint});
    ImGui::SameLine();
    ::ui::gui::label("Email");
    ImGui::SameLine();
    form_field("contact_email", {}, email, {.width = kEmailWidth, .hint = email_hint});
    // Leaves the cursor on the same line so that the caller's "Save" button lands beside the
    // fields.
    ImGui::SameLine();
}

// Looks up without inserting; a namespace not drawn before yields empty text.
std::string buffer_of(const std::unordered_map<std::string, std::string>& buffers, const std::string& name_space) {
    const auto found = buffers.find(name_space);
    return found == buffers.end() ? std::string() : found->second;
}

}  // namespace

bool claimable_namespace(std::string_view name, bool moderator) {
    return protocol::is_valid_name(name) && (!protocol::is_reserved_name(name) || (moderator && name == "morvic"));
}

void claim_namespace_row(CloudState& state, bool moderator) {
    ::ui::gui::label("Claim");
    ImGui::SameLine();
    // The constant is both the room kept for the button and the narrowest field: 300 points
    // available give a field of 220, and 100 give 80 rather than 20.
    const float width = std::max(ImGui::GetContentRegionAvail().x - kClaimButtonRoom, kClaimButtonRoom);
    const FieldResponse field =
        form_field("namespace_input", {}, state.namespace_input, {.width = width, .hint = "my-studio"});
    const std::string name(base::trim_unicode(state.namespace_input));
    const bool allowed = claimable_namespace(name, moderator) && !state.busy();
    ImGui::SameLine();
    const bool pressed = ::ui::gui::button("Claim", {.enabled = allowed});
    // `allowed` is tested again because Enter in the field does not go through the button and its
    // disabled state.
    if (allowed && (pressed || field.submitted())) {
        state.namespace_input.clear();
        state.claim_namespace(name);
    }
    claim_hint(name, moderator);
}

void publisher_contact_form(CloudState& state, bool busy) {
    // The namespace sections reuse the same field ids and "Save" label, so each form needs an id
    // scope of its own.
    ImGui::PushID("publisher_contact");
    contact_fields(state.contact_name, state.contact_email, "Your name", "you@example.com");
    if (::ui::gui::button("Save", {.enabled = !busy}))
        state.start_job(
            job_save_publisher_contact(protocol::ContactInfo{state.contact_name, state.contact_email}));
    ImGui::PopID();
}

void namespace_contact_form(std::string& name, std::string& email, bool busy, bool& save) {
    contact_fields(name, email, "Org or contact name", "team@example.com");
    if (::ui::gui::button("Save", {.enabled = !busy})) save = true;
}

void namespace_contact_section(const std::string& name_space, CloudState& state, bool busy) {
    ImGui::PushID(name_space.c_str());
    std::string name = buffer_of(state.namespace_contact_names, name_space);
    std::string email = buffer_of(state.namespace_contact_emails, name_space);
    // Both parts must be non-blank; otherwise two empty contacts would compare equal and the box
    // would appear ticked with nothing to reuse.
    const bool publisher_given =
        !base::trim_unicode(state.contact_name).empty() && !base::trim_unicode(state.contact_email).empty();
    // The tick is not stored but derived on each draw, so typing exactly the publisher's name and
    // email by hand ticks the box as well.
    bool reuse = publisher_given && name == state.contact_name && email == state.contact_email;
    bool save = false;
    // Ticking copies the publisher contact and saves it at once. Unticking empties both buffers,
    // so that the comparison above fails on the next draw and the form stays open; it sends
    // nothing by itself.
    if (::ui::gui::checkbox("Use my publisher contact", reuse, publisher_given && !busy)) {
        if (reuse) {
            name = state.contact_name;
            email = state.contact_email;
            save = true;
        } else {
            name.clear();
            email.clear();
        }
    }
    if (!reuse) namespace_contact_form(name, email, busy, save);
    if (save) {
        // With the account id the server reuses the publisher contact for the namespace.
        std::optional<std::string> account_id = reuse ? state.account_id() : std::nullopt;
        state.start_job(job_save_namespace_contact(
            protocol::NamespaceContactRequest{name_space, std::move(account_id), name, email}));
    }
    // The moves come last because the request above still copies from both strings.
    state.namespace_contact_names[name_space] = std::move(name);
    state.namespace_contact_emails[name_space] = std::move(email);
    ImGui::PopID();
}

}  // namespace cloud::ui
