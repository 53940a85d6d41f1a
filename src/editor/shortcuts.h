#pragma once
// The editor's key chords by name: the label of a chord, and the one table of commands and
// chords that the shortcuts help and the editor bar's shortcut rows show.
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/gui/input.h"

namespace editor {

struct KeyChord {
    ui::gui::Modifiers modifiers;
    ImGuiKey key = ImGuiKey_None;
};

struct ShortcutEntry {
    std::string_view description;
    std::vector<KeyChord> chords;  // one or two
};

namespace code_edit {
// Modifiers in the order Ctrl, Shift, Alt, then the key's name ("Ctrl+Shift+K", "Alt+↑").
// Needs a GUI context, as the toolkit names the keys.
std::string shortcut_label(const ui::gui::Modifiers& modifiers, ImGuiKey key);
// The editor's commands and chords, in the order the help shows them.
std::span<const ShortcutEntry> shortcut_table();
// The help's label texts for one entry: the chords joined by three spaces, or, for a single
// chord of an "up / down" entry, that chord with the up arrow and with the down arrow.
std::string shortcut_labels(const ShortcutEntry& entry);
}  // namespace code_edit

// The rows of the "Editor shortcuts" window, each a description and its chords' labels: the
// table's entries, then the click that adds a cursor, as the platform names it. Needs a GUI
// context.
std::vector<std::pair<std::string_view, std::string>> shortcut_row_texts(bool on_mac);
// Those rows in the open two-column grid.
void shortcut_rows(bool on_mac);

namespace code_panel {
// The content of the "Editor shortcuts" window.
void shortcuts_help();
}  // namespace code_panel

}  // namespace editor
