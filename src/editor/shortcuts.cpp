/*
 * Turns key chords into the texts that the shortcuts help shows. shortcut_table holds the
 * commands, shortcut_labels turns one entry into text by way of shortcut_label and key_name, and
 * shortcut_row_texts adds the mouse click that has no key. The table only describes the chords:
 * nothing here reacts to a key press.
 */
#include "editor/shortcuts.h"

#include <imgui.h>

#include "ui/gui/widgets.h"

namespace editor {
namespace {
#ifdef __APPLE__
constexpr bool kOnMac = true;
#else
constexpr bool kOnMac = false;
#endif
}  // namespace

namespace code_edit {
namespace {

ui::gui::Modifiers command() { return {.command = true}; }
ui::gui::Modifiers alt() { return {.alt = true}; }
ui::gui::Modifiers alt_command() { return {.alt = true, .command = true}; }
ui::gui::Modifiers alt_shift() { return {.alt = true, .shift = true}; }
ui::gui::Modifiers shift() { return {.shift = true}; }
ui::gui::Modifiers shift_command() { return {.shift = true, .command = true}; }

// The arrows, Escape and the punctuation keys get a symbol or short form; the rest keep the name
// ImGui gives them.
std::string_view key_name(ImGuiKey key) {
    switch (key) {
        case ImGuiKey_DownArrow: return "\u2193";
        case ImGuiKey_UpArrow: return "\u2191";
        case ImGuiKey_Escape: return "Esc";
        case ImGuiKey_Slash: return "/";
        case ImGuiKey_LeftBracket: return "[";
        case ImGuiKey_RightBracket: return "]";
        default: return ImGui::GetKeyName(key);
    }
}

}  // namespace

std::string shortcut_label(const ui::gui::Modifiers& m, ImGuiKey key) {
    std::string label;
    // ctrl and command share one "Ctrl+", so a chord with both set does not show it twice. Alt and
    // command with F read "Ctrl+Alt+F", whatever order the modifiers were set in.
    if (m.ctrl || m.command) label += "Ctrl+";
    if (m.shift) label += "Shift+";
    if (m.alt) label += "Alt+";
    label += key_name(key);
    return label;
}

std::span<const ShortcutEntry> shortcut_table() {
    // Built on the first call and kept until the program ends, so the returned span and the
    // descriptions in it stay valid for callers that hold on to them.
    static const std::vector<ShortcutEntry> table = {
        {"Save (and reload the mod)", {{command(), ImGuiKey_S}}},
        {"Find", {{command(), ImGuiKey_F}}},
        {"Replace", {{command(), ImGuiKey_H}, {alt_command(), ImGuiKey_F}}},
        {"Next / previous match", {{{}, ImGuiKey_F3}, {command(), ImGuiKey_G}}},
        {"Format the file", {{alt_shift(), ImGuiKey_F}}},
        {"Word wrap on / off", {{alt(), ImGuiKey_Z}}},
        {"Indent / outdent lines", {{{}, ImGuiKey_Tab}, {command(), ImGuiKey_RightBracket}}},
        {"Outdent lines", {{shift(), ImGuiKey_Tab}, {command(), ImGuiKey_LeftBracket}}},
        {"Move lines up / down", {{alt(), ImGuiKey_UpArrow}, {alt(), ImGuiKey_DownArrow}}},
        {"Copy lines up / down", {{alt_shift(), ImGuiKey_DownArrow}}},
        {"Delete lines", {{shift_command(), ImGuiKey_K}}},
        {"Comment / uncomment lines", {{command(), ImGuiKey_Slash}}},
        {"Select the next match too (several cursors)", {{command(), ImGuiKey_D}}},
        {"Add a cursor above / below", {{alt_command(), ImGuiKey_DownArrow}}},
        {"Back to one cursor", {{{}, ImGuiKey_Escape}}},
        {"Undo / redo", {{command(), ImGuiKey_Z}, {shift_command(), ImGuiKey_Z}}},
    };
    return table;
}

std::string shortcut_labels(const ShortcutEntry& entry) {
    std::vector<std::string> labels;
    // The wording of the description decides here, so rewording an entry can change its labels.
    // "Copy lines up / down" stores only the down arrow and yields "Shift+Alt+↑   Shift+Alt+↓";
    // "Move lines up / down" lists both chords and takes the other branch.
    if (entry.chords.size() == 1 && entry.description.find("up / down") != std::string_view::npos) {
        labels.push_back(shortcut_label(entry.chords[0].modifiers, ImGuiKey_UpArrow));
        labels.push_back(shortcut_label(entry.chords[0].modifiers, ImGuiKey_DownArrow));
    } else {
        for (const KeyChord& chord : entry.chords) labels.push_back(shortcut_label(chord.modifiers, chord.key));
    }
    std::string joined;
    for (const std::string& label : labels) joined += (joined.empty() ? "" : "   ") + label;
    return joined;
}

}  // namespace code_edit

std::vector<std::pair<std::string_view, std::string>> shortcut_row_texts(bool on_mac) {
    // The descriptions are views of string literals, so the rows may outlive this call; the chord
    // labels are built afresh and owned by the rows.
    std::vector<std::pair<std::string_view, std::string>> rows;
    for (const ShortcutEntry& entry : code_edit::shortcut_table())
        rows.emplace_back(entry.description, code_edit::shortcut_labels(entry));
    // A mouse click is no ImGuiKey, so it cannot be a table entry and is added by hand. It is the
    // only row whose text depends on the platform.
    rows.emplace_back("Add a cursor where you click", on_mac ? "\u2325 click" : "Alt+click");
    return rows;
}

void shortcut_rows(bool on_mac) {
    for (const auto& [description, chords] : shortcut_row_texts(on_mac)) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ui::gui::label(description);
        ImGui::TableNextColumn();
        ui::gui::label(chords);
    }
}

namespace code_panel {

void shortcuts_help() {
    ui::gui::label("Ctrl, Alt and Shift as on your keyboard");
    ImGui::Dummy({0, 4});
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {8, 2});
    // ImGui allows EndTable only after a BeginTable that returned true, but the pushed style must
    // be popped either way, hence the separate pop before this return.
    if (!ImGui::BeginTable("code_keys", 2)) {
        ImGui::PopStyleVar();
        return;
    }
    shortcut_rows(kOnMac);
    ImGui::EndTable();
    ImGui::PopStyleVar();
}

}  // namespace code_panel
}  // namespace editor
