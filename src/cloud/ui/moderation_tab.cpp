#include "cloud/ui/moderation_tab.h"

#include <imgui.h>

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cloud/cloud_state.h"
#include "cloud/moderation_jobs.h"
#include "cloud/ui/curation_rows.h"
#include "cloud/ui/hold_form.h"
#include "cloud/ui/moderation_rows.h"
#include "cloud/ui/screen_text.h"
#include "ui/gui/widgets.h"

namespace cloud::ui {
namespace {

void heading(float gap, std::string_view title, std::string_view hint) {
    space(gap);
    strong_text(title);
    small_weak_text(hint);
}

bool nothing_waiting(const protocol::ModerationQueue& queue) {
    return queue.reports.empty() && queue.flags.empty() && queue.pending.empty() && queue.claims.empty() &&
           queue.disputes.empty() && queue.holds.empty();
}

// A row outside the visible part of the area only takes the height it had when last drawn,
// so a long queue costs a frame no more than the rows in view. A row never drawn is drawn.
template <typename Draw>
void row_in_view(Draw&& draw) {
    ImGuiStorage& memory = *ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID("row_height");
    const float height = memory.GetFloat(key, -1);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    if (height >= 0 && !ImGui::IsRectVisible(at, {at.x + 1, at.y + height})) {
        ImGui::Dummy({0, height});
        return;
    }
    draw();
    memory.SetFloat(key, std::max(ImGui::GetCursorScreenPos().y - at.y - ImGui::GetStyle().ItemSpacing.y, 0.0f));
}

// One row per item, each under its own id scope: items may share ids and texts.
template <typename Item, typename Draw>
void rows(const char* section, const std::vector<Item>& items, Draw&& draw) {
    ImGui::PushID(section);
    for (std::size_t i = 0; i < items.size(); ++i) {
        ImGui::PushID(int(i));
        row_in_view([&] { draw(items[i]); });
        ImGui::PopID();
    }
    ImGui::PopID();
}

// The first release of each mod in the cached list of shared mods.
void recommended_list(bool busy, CloudState& cloud) {
    struct Mark {
        std::string mod_id, version;
        bool on;
    };
    std::vector<Mark> marks;
    std::unordered_set<std::string_view> seen;
    for (const protocol::ModRelease& release : cloud.mods)
        if (seen.insert(release.attribution.mod_id).second)
            marks.push_back({release.attribution.mod_id, release.attribution.version, release.staff_recommended});
    rows("recommended", marks, [&](const Mark& mark) { recommended_row(mark.mod_id, mark.version, mark.on, busy, cloud); });
}

}  // namespace

void moderation_overview(bool busy, CloudState& cloud) {
    small_weak_text("Reports, refused text, submissions and holds.");
    ImGui::SameLine();
    if (::ui::gui::button("Refresh", {.enabled = !busy})) cloud.start_job(job_load_moderation());
}

void moderation_tab(CloudState& cloud, const std::optional<std::filesystem::path>& mods) {
    if (!(cloud.account_status && cloud.account_status->moderator)) return;
    const bool busy = cloud.busy();
    moderation_overview(busy, cloud);
    if (!cloud.moderation) return;
    // A button below may start a job whose event replaces the queue; this frame keeps its copy.
    const protocol::ModerationQueue queue = *cloud.moderation;
    if (nothing_waiting(queue)) text("Nothing waiting.");
    rows("pending", queue.pending, [&](const auto& release) { moderation_submissions(release, mods, busy, cloud); });
    rows("holds", queue.holds, [&](const auto& hold) { moderation_holds(hold, busy, cloud); });
    heading(6, "Put on hold",
            "Hidden from everyone outside its project until lifted, and nothing more can be submitted to a held "
            "package or namespace. A held account can't upload, submit or claim namespaces, and everything it made "
            "or owns is hidden. Not a ruling on content.");
    hold_scope_picker(cloud.hold_form_scope, cloud.hold_form_target);
    hold_form(busy, cloud);
    rows("reports", queue.reports, [&](const auto& report) { moderation_reports(report, busy, cloud); });
    rows("claims", queue.claims, [&](const auto& claim) { moderation_claims(claim, busy, cloud); });
    rows("disputes", queue.disputes, [&](const auto& dispute) { moderation_disputes(dispute, busy, cloud); });
    rows("flags", queue.flags, [&](const auto& flag) { moderation_flags(flag, busy, cloud); });
    heading(10, "Trusted namespaces (Workspace / Education)",
            "Comma-separated namespaces allowed in Home & Mods on iOS / Education builds (morvic is always "
            "included).");
    trusted_namespaces_editor(busy, cloud);
    heading(10, "Recommended by Morvic", "Experiences featured on the home screen.");
    recommended_list(busy, cloud);
}

}  // namespace cloud::ui
