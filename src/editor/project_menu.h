#pragma once
// The entries of a project's menu, which the cloud screens open under their "▾" button: the
// sections of the project view. A row of the sync-status panel (`compact`) offers fewer.
#include <string_view>
#include <vector>

namespace editor {

struct ProjectMenuEntry {
    std::string_view label;
    std::string_view hover;  // empty: none
    int section = 0;
    bool enabled = true;
    bool separator_before = false;
};

// The caller sets `owner` only outside compact rows; `limited` is the account status's flag.
std::vector<ProjectMenuEntry> project_menu_entries(bool project_selected, bool compact, bool owner, bool limited);

// Draws the entries inside the open menu; a click writes the entry's section into `section`.
void project_menu(bool project_selected, bool compact, bool owner, bool limited, int& section);

}  // namespace editor
