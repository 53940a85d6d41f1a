/*
 * Takes the panel's chords out of the frame's input events before the text edit can read them, and
 * carries them out on the active tab. panel_commands first decides who holds the keyboard, then
 * gathers the presses into one KeyResult and adds the requests left in the Editor's flags. Wrap,
 * the find bar and formatting are applied here, while the match step is only returned to the
 * caller. Events that are no chord stay in the list in their order.
 */
#include "editor/code_panel_commands.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "base/text.h"
#include "editor/code_edit_commands.h"
#include "editor/code_edit_pass.h"
#include "editor/editor.h"
#include "editor/format_code.h"
#include "editor/shortcuts.h"
#include "ui/gui/context.h"
#include "ui/gui/layers.h"
#include "ui/gui/text_edit.h"
#include "ui/gui/widgets.h"

namespace editor::code_panel {
namespace {

using code_edit::modifiers_are;

enum class FindMode { None, Find, Replace };

// One frame's presses folded together: a later press overwrites `find` and `step`, so two Ctrl+G
// presses in a frame still give a step of 1, and two Alt+Z presses flip wrap once.
struct KeyResult {
    FindMode find = FindMode::None;
    bool format = false;
    int step = 0;
    bool wrap = false;
};

enum class ChordReader { None, Panel, Code };

// Chords belong to the panel while nothing holds the keyboard, the code holds it, or a field
// of the open find bar does; any other field or text edit keeps its keys.
ChordReader reads_chords(const Editor& editor, ui::gui::GuiContext& gui, ui::gui::WidgetId code_id) {
    const auto code_if = [](bool code) { return code ? ChordReader::Code : ChordReader::None; };
    if (const std::optional<ui::gui::WidgetId> edit = ui::gui::focused_text_edit(gui)) return code_if(*edit == code_id);
    const bool in_find_bar = editor.code_edit.find && editor.code_edit.find->field_focused;
    // Asked before the toolkit's active input below, which would otherwise count a find field of
    // that kind as a foreign one and return None.
    if (in_find_bar) return ChordReader::Code;
    if (ImGui::GetInputTextState(ImGui::GetActiveID())) return ChordReader::None;
    return ui::gui::screen_focus_held(gui) ? ChordReader::None : ChordReader::Panel;
}

// The chord's effect, or false when the press is none of the panel's chords.
bool apply_chord(const ui::gui::input::Key& k, KeyResult& result) {
    const ui::gui::Modifiers& m = k.modifiers;
    // The three flags are Ctrl, Alt and Shift in that order, so Ctrl+Shift is true, false, true.
    const bool ctrl = modifiers_are(m, true, false, false), ctrl_shift = modifiers_are(m, true, false, true);
    const bool plain = modifiers_are(m, false, false, false), shift = modifiers_are(m, false, false, true);
    if (k.key == ImGuiKey_F && ctrl) result.find = FindMode::Find;
    else if ((k.key == ImGuiKey_H && ctrl) || (k.key == ImGuiKey_F && modifiers_are(m, true, true, false)))
        result.find = FindMode::Replace;
    else if (k.key == ImGuiKey_F && modifiers_are(m, false, true, true)) result.format = true;
    else if ((k.key == ImGuiKey_G && ctrl) || (k.key == ImGuiKey_F3 && plain)) result.step = 1;
    else if ((k.key == ImGuiKey_G && ctrl_shift) || (k.key == ImGuiKey_F3 && shift)) result.step = -1;
    else if (k.key == ImGuiKey_Z && modifiers_are(m, false, true, false)) result.wrap = true;
    else return false;
    return true;
}

// The text an Alt chord typed: gone from our events and from what the toolkit's own fields
// read this frame.
void drop_typed_text(const std::string& typed) {
    ImVector<ImWchar>& queued = ImGui::GetIO().InputQueueCharacters;
    for (std::size_t pos = 0; pos < typed.size();) {
        const char32_t c = base::decode_utf8(typed, pos);
        for (int i = 0; i < queued.Size; ++i)
            if (queued[i] == ImWchar(c)) {
                // One queued character goes for each one typed; an equal character queued by
                // another press stays.
                queued.erase(queued.Data + i);
                break;
            }
    }
}

KeyResult take_chords(ui::gui::GuiContext& gui) {
    KeyResult result;
    std::vector<ui::gui::GuiInputEvent>& events = gui.frame_input();
    bool swallow_text = false;
    for (std::size_t i = 0; i < events.size();) {
        if (const auto* k = std::get_if<ui::gui::input::Key>(&events[i]); k && k->pressed) {
            // Any further key press ends the wait for the Alt chord's text, so text that follows
            // that press is kept.
            swallow_text = false;
            const KeyResult before = result;
            if (apply_chord(*k, result)) {
                // A chord acts on the text typed before it.
                if (ui::gui::wait_for_edits_before(gui, i)) {
                    // apply_chord has already written into `result`, so the chord is undone and
                    // its event left in the list. The loop stops there because later chords must
                    // not overtake it.
                    result = before;
                    break;
                }
                const ui::gui::Modifiers& m = k->modifiers;
                // Alt+Z and Alt+Shift+F can also produce a character, which would land in the
                // code. Ctrl+Alt+F has Ctrl down, so text after it is left alone.
                swallow_text = m.alt && !m.ctrl && !m.command && !m.mac_cmd && k->key != ImGuiKey_F3;
                // The next event moves into slot `i`, hence no increment after an erase.
                events.erase(events.begin() + std::ptrdiff_t(i));
                continue;
            }
        } else if (const auto* typed = std::get_if<ui::gui::input::Text>(&events[i]); typed && swallow_text) {
            swallow_text = false;
            drop_typed_text(typed->text);
            events.erase(events.begin() + std::ptrdiff_t(i));
            continue;
        }
        ++i;
    }
    return result;
}

void format(Editor& editor, EditorTab& tab, bool is_script, ui::gui::GuiContext& gui, ui::gui::WidgetId code_id) {
    base::Result<std::string> formatted = code_edit::format_code(tab.text, is_script);
    if (!formatted) return editor.set_status(formatted.error(), true);
    // Returning here leaves the text edit untouched and a preview tab still a preview.
    if (*formatted == tab.text) return editor.set_status("Already tidy", false);
    code_edit::set_text(editor.code_edit, gui, code_id, tab.text, std::move(*formatted));
    tab.preview = false;
    editor.set_status("Formatted", false);
}

}  // namespace

int panel_commands(Editor& editor, EditorTab& tab, bool is_script, ui::gui::GuiContext& gui, ui::gui::WidgetId code_id) {
    const ChordReader reader = reads_chords(editor, gui, code_id);
    editor.code_takes_f3 = reader == ChordReader::Code;
    KeyResult keys = reader != ChordReader::None ? take_chords(gui) : KeyResult{};
    // Exchanging clears the flag, so a request is served once. It counts even when the reader is
    // None, and it turns a Replace chord of the same frame into a plain Find.
    if (std::exchange(editor.find_requested, false)) keys.find = FindMode::Find;
    if (std::exchange(editor.format_requested, false)) keys.format = true;
    if (keys.wrap) editor.wrap = !editor.wrap;

    // The main cursor isn't in `extra_cursors`: two extra ones show as "3 cursors".
    if (!editor.code_edit.extra_cursors.empty())
        ui::gui::label(fmt::format("{} cursors (Esc: one)", editor.code_edit.extra_cursors.size() + 1));
    if (editor.shortcuts_open) {
        if (ImGui::Begin("Editor shortcuts", &editor.shortcuts_open)) shortcuts_help();
        ImGui::End();
    }
    if (keys.find != FindMode::None) {
        std::optional<std::string> initial;
        if (const auto selected = code_edit::selection(gui, code_id, tab.text)) {
            // The selection's ends can come in either order: (9, 4) becomes from 4 to 9, and
            // substr takes 5 bytes.
            const auto [from, to] = std::minmax(selected->first, selected->second);
            initial = tab.text.substr(from, to - from);
        }
        editor.code_edit.open_find(keys.find == FindMode::Replace, initial);
    }
    if (keys.format && !tab.read_only) format(editor, tab, is_script, gui, code_id);
    return keys.step;
}

}  // namespace editor::code_panel
