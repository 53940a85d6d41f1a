/*
 * Shows a child's request to publish a release and sends the guardian's answer as a job. The block
 * opens an id scope from the request's id, writes the two lines and passes the ids on to the
 * action row. The confirming tick lives in the cloud state, gates "Submit" and is used up by it.
 */
#include "cloud/ui/publish_requests.h"

#include <fmt/format.h>
#include <imgui.h>

#include "cloud/account_jobs.h"
#include "cloud/ui/controls.h"
#include "cloud/ui/screen_text.h"
#include "protocol/enums.h"
#include "ui/gui/widgets.h"

namespace cloud::ui {
namespace {

bool button(std::string_view label, bool enabled) { return ::ui::gui::button(label, {.enabled = enabled}); }

}  // namespace

std::string publish_request_line(const protocol::PublishRequest& request) {
    const protocol::ModAttribution& release = request.release.attribution;
    // Groups visibility has its own wording; any other value reads "to everyone".
    return fmt::format("@{}: {} {} ({})", request.child.username, release.mod_id, release.version,
                       request.visibility == protocol::Visibility::Groups ? "to their groups" : "to everyone");
}

std::string publish_request_ratings(const protocol::PublishRequest& request) {
    return fmt::format("{} \u00b7 violence {} \u00b7 scary {}", protocol::display_name(request.license),
                       protocol::display_name(request.tags.violence), protocol::display_name(request.tags.fear));
}

void publish_request_block(const protocol::PublishRequest& request, const std::optional<std::filesystem::path>& mods,
                           bool busy, CloudState& cloud) {
    // Scoped by the request's id rather than its place in a list, so a block keeps its widget ids
    // when others come or go. The begin and end pointers let ImGui hash the exact text.
    ImGui::PushID(request.id.data(), request.id.data() + request.id.size());
    ::ui::gui::label(publish_request_line(request));
    weak_text(publish_request_ratings(request));
    publish_request_row(mods, busy, cloud, request.id, request.project_id, request.release.attribution.release_id);
    ImGui::PopID();
}

void publish_request_row(const std::optional<std::filesystem::path>& mods, bool busy, CloudState& cloud,
                         std::string_view request_id, std::string_view project_id, std::string_view release_id) {
    ::ui::gui::Row row = wrapping_row("publish_request");
    if (mods)
        row.item([&] {
            if (button("Try it", !busy)) cloud.download_release(std::string(project_id), std::string(release_id), *mods);
        });
    row.item([&] { ::ui::gui::checkbox("It follows the sharing rules", cloud.rules_confirmed); });
    row.item([&] {
        if (!button("Submit", !busy && cloud.rules_confirmed)) return;
        // Cleared with the submission, so the next request needs a fresh tick. Blocks drawn later
        // in this frame already find "Submit" disabled.
        cloud.rules_confirmed = false;
        cloud.start_job(job_answer_publish_request(std::string(request_id)));
    });
    row.item([&] {
        // Declining needs no tick and leaves a set one as it is.
        if (button("Decline", !busy)) cloud.start_job(job_answer_publish_request_2(std::string(request_id)));
    });
}

}  // namespace cloud::ui
