/*
 * Runs a code edit in memory, so that a test can hand it events and read back the text, the
 * cursors and the frame's output. A test sets the text, then the cursors, then calls frame, which
 * advances a simulated clock and lets the input pass work on the events before the text edit draws
 * the same text. The primary cursor lives in the GUI's text edit state as character indices and
 * the extra ones in the editor state as byte offsets; set_cursors and cursors convert between
 * them, so tests deal in bytes only.
 */
#pragma once
// A headless GUI context with one focused code edit: each frame runs the input pass and then
// the text edit, as the code panel and the code view do, fed with synthetic events.
#include <imgui.h>

#include <cmath>
#include <string>
#include <vector>

#include "editor/code_edit.h"
#include "editor/code_edit_pass.h"
#include "editor/code_layouter.h"
#include "editor/highlight.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/char_index.h"
#include "ui/gui/context.h"
#include "ui/gui/text_edit.h"

struct CodeEditHarness {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    editor::CodeEditState state;
    ui::gui::WidgetId id = ui::gui::widget_id("code", "mod.rn");
    std::string text;
    editor::highlight::LayoutCache cache;
    std::optional<std::string_view> prefix = "//";
    bool read_only = false;
    bool pass_changed = false;
    double time = 0;

    // Focus is requested before an empty first frame, so a test's own events come to an edit that
    // has already been shown once.
    explicit CodeEditHarness(std::string initial = {}) : text(std::move(initial)) {
        ui::gui::focus_text_edit(gui, id);
        frame({});
    }

    ui::gui::GuiFrameOutput frame(std::vector<ui::gui::GuiInputEvent> events, double step = 0.1) {
        time += step;
        return gui.run({800, 600, 1, time, std::move(events)}, [&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({800, 600});
            ImGui::Begin("code", nullptr, ImGuiWindowFlags_NoDecoration);
            // Without focus the pass is skipped, and pass_changed keeps its value from an earlier
            // frame.
            if (ui::gui::focused_text_edit(gui) == id)
                pass_changed = editor::code_edit::code_editor(state, gui, id, text, prefix, read_only);
            ui::gui::TextEditOptions options;
            options.id = id;
            options.code = true;
            options.interactive = !read_only;
            options.layouter = editor::highlight::code_layouter(cache, editor::highlight::Language::Script, true, false);
            ui::gui::text_edit(text, options);
            ImGui::End();
        });
    }

    // Places the primary cursor and the extra cursors (byte offsets).
    void set_cursors(const editor::code_edit::Cursors& cursors) {
        ui::gui::TextEditState& edit = ui::gui::text_edit_state(gui, id);
        // CharRange takes the head first, the reverse of Cursor. The list must not be empty, as
        // its first entry becomes the primary.
        edit.cursor = ui::gui::CharRange{ui::gui::char_index_of(text, cursors[0].head),
                                         ui::gui::char_index_of(text, cursors[0].anchor)};
        // Ties the extra cursors to this edit; a pass for another id drops them.
        state.owner = id;
        state.extra_cursors.clear();
        for (std::size_t i = 1; i < cursors.size(); ++i)
            state.extra_cursors.emplace_back(cursors[i].anchor, cursors[i].head);
    }

    editor::code_edit::Cursors cursors() {
        editor::code_edit::Cursors out;
        const auto primary = editor::code_edit::selection(gui, id, text);
        // A default Cursor fills in when the edit has no selection, so callers can index the first
        // entry.
        out.push_back(primary ? editor::code_edit::Cursor{primary->first, primary->second} : editor::code_edit::Cursor{});
        for (const auto& [anchor, head] : state.extra_cursors) out.push_back({anchor, head});
        return out;
    }
};

inline ui::gui::input::Key press(ImGuiKey key, ui::gui::Modifiers modifiers = {}) { return {key, true, false, modifiers}; }
inline ui::gui::Modifiers ctrl() { return {.ctrl = true, .command = true}; }
inline ui::gui::Modifiers alt() { return {.alt = true}; }
inline ui::gui::Modifiers shift() { return {.shift = true}; }
