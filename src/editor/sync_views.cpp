/*
 * Draws two pieces of the sync panel into the current window: one mod's dependencies and the list
 * of changed mods. The manifest and the lock are read from the mod's folder on every call, so the
 * rows follow the files on disk. The buttons hand their work to the CloudState and are enabled
 * only while it can start a job.
 */
#include "editor/sync_views.h"

#include <fmt/format.h>
#include <imgui.h>

#include <optional>

#include "base/result.h"
#include "cloud/cloud_state.h"
#include "cloud/dependency_jobs.h"
#include "cloud/dependency_manifest.h"
#include "cloud/lock_file.h"
#include "cloud/publish/local_mod.h"
#include "cloud/sync_status.h"
#include "editor/widgets.h"
#include "protocol/dependencies.h"
#include "ui/gui/context.h"
#include "ui/gui/widgets.h"

namespace editor {
namespace {

// A missing or broken lock pins nothing.
std::optional<protocol::DependencyLock> read_lock(const std::filesystem::path& folder) {
    base::Result<std::optional<protocol::DependencyLock>> lock = cloud::read_lock_file(folder);
    // An error and an empty result both come back as nullopt, so the caller has one case to
    // handle.
    return lock ? std::move(*lock) : std::nullopt;
}

struct Glyph {
    const char* text;
    ui::gui::Color32 color;
};

// No glyph for an up-to-date mod, whose row then starts with its name. The return after the switch
// covers a value outside the enumerators.
std::optional<Glyph> sync_glyph(cloud::SyncStatus::Kind kind) {
    using Kind = cloud::SyncStatus::Kind;
    switch (kind) {
        case Kind::NotSubmitted: return Glyph{"new", {160, 175, 195, 255}};
        case Kind::UpToDate: return std::nullopt;
        case Kind::LocalAhead: return Glyph{"↑", kPositiveGreen};
        case Kind::ServerNewer: return Glyph{"↓", {100, 175, 245, 255}};
        case Kind::Diverged: return Glyph{"⇅", {240, 150, 80, 255}};
    }
    return std::nullopt;
}

// Belongs directly after its widget. A disabled item normally doesn't count as hovered, so the
// flag is what keeps the explanation available while the button is off.
void hover_text(const char* text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

ui::gui::ButtonOptions enabled_if(bool enabled) {
    ui::gui::ButtonOptions options;
    options.enabled = enabled;
    return options;
}

}  // namespace

void dependencies_view(const cloud::publish::LocalMod& mod, cloud::CloudState& cloud) {
    const base::Result<protocol::DependencyManifest> manifest = cloud::read_dependency_manifest(mod.folder);
    if (!manifest) return red_label(manifest.error());
    const std::optional<protocol::DependencyLock> lock = read_lock(mod.folder);
    for (const auto& [name, requirement] : manifest->dependencies) {
        // Stays "unresolved" without a lock, or when the lock has no entry of this name. The view
        // points into `lock`, which outlives the loop.
        std::string_view version = "unresolved";
        if (lock)
            if (const auto locked = lock->packages.find(name); locked != lock->packages.end())
                version = locked->second.version;
        ui::gui::label(fmt::format("{} {} → {}", name, requirement, version));
    }
    const bool enabled = cloud.can_start_job() && !mod.has_unsaved_edits;
    ImGui::PushID("dependencies");
    // The two buttons start the same job and differ just in the `update` flag.
    const auto resolve = [&](bool update) { cloud.start_job(cloud::job_lock_dependencies(mod, update)); };
    if (ui::gui::button("Resolve", enabled_if(enabled))) resolve(false);
    ImGui::SameLine();
    if (ui::gui::button("Update within requirements", enabled_if(enabled))) resolve(true);
    ImGui::PopID();
}

void changed_mods_list(std::span<const cloud::ChangedMod> mods, std::size_t count, cloud::CloudState& cloud,
                       const std::filesystem::path& mods_folder) {
    for (std::size_t i = 0; i < mods.size(); ++i) {
        // Scoped by position, so two rows with the same name still get different ids.
        ImGui::PushID(int(i));
        if (const std::optional<Glyph> glyph = sync_glyph(mods[i].status.kind)) {
            ImGui::PushStyleColor(ImGuiCol_Text, ui::gui::toolkit_color(glyph->color));
            ui::gui::label(glyph->text);
            ImGui::PopStyleColor();
            ImGui::SameLine();
        }
        ui::gui::label(mods[i].name);
        ImGui::SameLine();
        ui::gui::label(cloud::sync_status_text(mods[i].status));
        ImGui::PopID();
    }
    // The button depends on `count`, not on the number of rows, so rows can appear without it.
    if (count == 0) return;
    // Tops the style's spacing up to 4: a spacing of 3 gives a height of 1, while 8 gives 0
    // instead of -4.
    ImGui::Dummy({0, std::max(4 - ImGui::GetStyle().ItemSpacing.y, 0.0f)});
    const std::string label = cloud.account_limited() ? fmt::format("Upload {} changed draft(s)", count)
                                                      : fmt::format("Submit all changed ({})", count);
    if (ui::gui::button(label, enabled_if(cloud.can_start_job()))) cloud.submit_changed(mods_folder);
    hover_text("Bumps patch version for each locally modified mod; skips server-newer, diverged, and brand-new mods");
}

}  // namespace editor
