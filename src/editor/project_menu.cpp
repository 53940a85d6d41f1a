/*
 * Builds the menu's entries from four flags, draws them and stores a clicked entry's section
 * number; without a click `section` keeps its value.
 */
#include "editor/project_menu.h"

#include <imgui.h>

#include "editor/widgets.h"

namespace editor {

// Each entry carries its own fixed section number, so leaving some out doesn't renumber the rest:
// a compact row without `owner` gets just sections 0 and 4.
std::vector<ProjectMenuEntry> project_menu_entries(bool project_selected, bool compact, bool owner, bool limited) {
    std::vector<ProjectMenuEntry> entries = {{"Versions\u2026", "", 0, project_selected}};
    if (!compact) entries.push_back({"Problems\u2026", "Errors players' games reported", 1, project_selected});
    if (owner && !limited) entries.push_back({"People with access\u2026", "", 2});
    if (!compact) entries.push_back({"Online permissions\u2026", "", 3});
    entries.push_back({"Public releases\u2026", "", 4});
    if (owner) entries.push_back({"Delete project\u2026", "", 5, true, true});
    return entries;
}

void project_menu(bool project_selected, bool compact, bool owner, bool limited, int& section) {
    for (const ProjectMenuEntry& entry : project_menu_entries(project_selected, compact, owner, limited)) {
        if (entry.separator_before) ImGui::Separator();
        const bool chosen = menu_entry(entry.label, entry.enabled);
        if (!entry.hover.empty()) ImGui::SetItemTooltip("%.*s", int(entry.hover.size()), entry.hover.data());
        if (chosen) section = entry.section;
    }
}

}  // namespace editor
