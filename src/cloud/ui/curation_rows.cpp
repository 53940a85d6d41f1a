/*
 * Draws two kinds of wrapping row from the cloud state: a text field with its save button, and a
 * checkbox for one mod. A click only hands work to `CloudState`; neither row waits for the result.
 * The typed text stays raw in the state and is split into a list on the click.
 */
#include "cloud/ui/curation_rows.h"

#include <fmt/format.h>
#include <imgui.h>

#include "cloud/cloud_state.h"
#include "cloud/endpoints/moderation.h"
#include "cloud/moderation_jobs.h"
#include "cloud/ui/form_field.h"
#include "cloud/ui/controls.h"
#include "ui/gui/widgets.h"

namespace cloud::ui {
namespace {

constexpr float kNamespacesWidth = 240;

}  // namespace

std::vector<std::string> parse_trusted_namespaces(std::string_view text) {
    return endpoints::trusted_namespaces_request(text).namespaces;
}

void trusted_namespaces_editor(bool busy, CloudState& cloud) {
    wrapping_row("trusted_namespaces", [&](::ui::gui::Row& row) {
        row.item([&] {
            form_field("trusted_namespaces", {}, cloud.trusted_namespaces_text,
                       {.width = kNamespacesWidth, .hint = "school, makerclub, district7"});
        });
        row.item([&] {
            if (::ui::gui::button("Save namespaces", {.enabled = !busy}))
                cloud.start_job(job_trusted_namespaces({parse_trusted_namespaces(cloud.trusted_namespaces_text)}));
        });
    });
}

void recommended_row(const std::string& mod_id, std::string_view version, bool recommended, bool busy,
                     CloudState& cloud) {
    // Each of these rows has the same inner id, "recommended", so the mod's id keeps their items
    // apart.
    ImGui::PushID(mod_id.c_str());
    wrapping_row("recommended", [&](::ui::gui::Row& row) {
        row.item([&] {
            // A copy for the toolkit to flip: the next frame starts again from the caller's value.
            bool on = recommended;
            if (::ui::gui::checkbox(fmt::format("{}  ({})", mod_id, version), on, !busy))
                cloud.staff_recommend(mod_id, on);
        });
    });
    ImGui::PopID();
}

}  // namespace cloud::ui
