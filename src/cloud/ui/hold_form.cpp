/*
 * Draws the two rows of a form and turns a press of "Hold" into a job. The picker edits its values
 * through the references it is given, the second row edits the cloud state directly. `place_hold`
 * reads scope and target from the state, so the picker has to be given those same fields. One
 * table ties each scope to its radio button and to its target field's hint.
 */
#include "cloud/ui/hold_form.h"

#include <string_view>
#include <utility>

#include "base/text.h"
#include "cloud/cloud_state.h"
#include "cloud/endpoints/moderation.h"
#include "cloud/moderation_jobs.h"
#include "cloud/ui/choice_lists.h"
#include "cloud/ui/controls.h"
#include "cloud/ui/form_field.h"
#include "ui/gui/widgets.h"

namespace cloud::ui {
namespace {

using protocol::HoldScope;

constexpr float kTargetWidth = 200;
constexpr float kNoteWidth = 260;

struct ScopeLook {
    HoldScope scope;
    std::string_view choice;  // the radio button
    std::string_view hint;    // the target field's
};

constexpr ScopeLook kScopes[] = {{HoldScope::Release, "Version", "Release ID"},
                                 {HoldScope::Package, "Package", "@namespace/name"},
                                 {HoldScope::Namespace, "Namespace", "namespace"},
                                 {HoldScope::Account, "Account", "username"}};

// Empty for a scope the table lacks, which leaves the field without a hint.
std::string_view target_hint(HoldScope scope) {
    for (const ScopeLook& look : kScopes)
        if (look.scope == scope) return look.hint;
    return {};
}

void place_hold(CloudState& cloud) {
    auto request = endpoints::hold_form_request(cloud.hold_form_scope, cloud.hold_form_target, cloud.hold_reason,
                                                cloud.hold_form_note);
    // Emptied only after the request is built from them. Scope and reason stay as chosen for the
    // next hold.
    cloud.hold_form_target.clear();
    cloud.hold_form_note.clear();
    if (request) cloud.start_job(job_hold(std::move(*request)));
}

}  // namespace

void hold_scope_picker(HoldScope& scope, std::string& target) {
    wrapping_row("hold_scope", [&](::ui::gui::Row& row) {
        for (const ScopeLook& look : kScopes)
            row.item([&] {
                if (::ui::gui::radio_button(look.choice, scope == look.scope)) scope = look.scope;
            });
        // Placed after the radio buttons, so the hint goes by the scope they leave. Changing the
        // scope keeps the text already typed.
        row.item([&] { form_field("hold_target", {}, target, {.width = kTargetWidth, .hint = target_hint(scope)}); });
    });
}

void hold_form(bool busy, CloudState& cloud) {
    wrapping_row("hold_form", [&](::ui::gui::Row& row) {
        row.item([&] {
            drop_down("##hold_reason", std::string(hold_reason_text(cloud.hold_reason)), true,
                      [&] { hold_reason_choices(cloud.hold_reason); });
        });
        row.item([&] {
            form_field("hold_note", {}, cloud.hold_form_note,
                       {.width = kNoteWidth, .hint = "Note the developer sees (optional)", .max_chars = kHoldNoteChars});
        });
        row.item([&] {
            // A target of blanks counts as empty; the note plays no part, being optional.
            const bool ready = !busy && !base::trim_unicode(cloud.hold_form_target).empty();
            if (::ui::gui::button("Hold", {.enabled = ready})) place_hold(cloud);
        });
    });
}

}  // namespace cloud::ui
