#pragma once
// What the editor's "⋯" menu holds for the editor's present state, apart from drawing it, and
// what choosing each entry does. The editor bar's menu ends after the view settings; the
// tabbed layout's adds the game window, Account & Sharing and the state and tests entries,
// and the fill layout's the game overlay.
#include <string_view>
#include <vector>

namespace editor {

class Editor;

enum class EditorAction {
    Find,
    Format,
    Shortcuts,
    Wrap,            // check boxes: the menu stays open
    LineNumbers,
    StatusBar,
    DockGame,        // the tabbed layout's game window: floating or in the Game view
    AccountSharing,
    StateTab,        // drawn by the state panel
    TestsToggle,     // drawn by the tests panel
    GameOverlay,     // the fill layout's game window
};

struct ActionsMenuEntry {
    EditorAction action;
    std::string_view label;
    bool enabled = true;
    bool separator_before = false;
};

std::vector<ActionsMenuEntry> actions_menu_entries(const Editor& editor, bool tabbed);
// Carries out an entry that is not a check box nor drawn by another panel.
void choose_action(Editor& editor, EditorAction action);

}  // namespace editor
