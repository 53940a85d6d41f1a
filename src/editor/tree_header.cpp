/*
 * Draws the two lines above the editor's tree and tells the accessibility layer what the header
 * label says. The header label comes first, and tree_header_row then fills the rest of its line.
 * The sync line turns three counts into the text of one button and reports a press through the
 * caller's flag. Neither function keeps state between frames.
 */
#include "editor/tree_header.h"

#include <fmt/format.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "editor/bar_rows.h"
#include "ui/gui/context.h"
#include "ui/gui/text_layout.h"
#include "modui/render_parts.h"
#include "ui/gui/fonts.h"

namespace editor::tree {
namespace {


// A one-line label in the small text style, with its tooltip also read out.
void small_label(const std::string& text, const char* tooltip) {
    ui::gui::job_label(modui::parts::text_job(text, ui::gui::kSmallTextSize, 0, ui::gui::GuiContext::current().style().text_color()));
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tooltip);
    ui::gui::AccessNode node;
    node.role = ui::gui::Role::Label;
    node.label = text;
    node.description = tooltip;
    ui::gui::GuiContext::current().describe_last_item(std::move(node), ImGui::GetID(text.c_str()));
}

}  // namespace

void tree_header(std::string_view experience, Editor& editor) {
    const std::size_t slash = experience.rfind('/');
    // "games/tycoon" gives "tycoon" and a name without a slash stays whole. A trailing slash
    // leaves an empty name, which falls back to the plain "MODS".
    const std::string_view name = slash == std::string_view::npos ? experience : experience.substr(slash + 1);
    small_label(name.empty() ? std::string("MODS") : fmt::format("MODS \u00b7 {}", name),
                "Switching a mod on or off applies to this experience");
    ImGui::SameLine();
    editor::tree_header_row(editor);
}

void sync_status(int up, int down, int diverged, bool& publishing_open) {
    std::vector<std::string> parts;
    if (up > 0) parts.push_back(fmt::format("\u2191 {}", up));
    if (down > 0) parts.push_back(fmt::format("\u2193 {}", down));
    if (diverged > 0) parts.push_back(fmt::format("\u21c5 {}", diverged));
    // Counts of 2, 0 and 1 leave two parts, joined with a single dot between them.
    const std::string text = fmt::format("Sync: {}", fmt::join(parts, " \u00b7 "));
    const char* tooltip = "Open Publish to inspect diffs or submit changed mods";
    // The id is fixed rather than made from the text, so a count that changes between press and
    // release doesn't lose the click.
    const ImGuiID id = ImGui::GetID("sync_status");
    const modui::parts::Pressed pressed =
        modui::parts::text_button(id, text, modui::parts::ButtonLook::text_sized(ui::gui::kSmallTextSize), true);
    if (pressed.hovered) ImGui::SetTooltip("%s", tooltip);
    if (pressed.clicked) publishing_open = true;
}

}  // namespace editor::tree
