// The code panel's commands: Format with the real formatter and checker, the text helpers it
// uses, and the chords read in headless panel frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel_commands_harness.h"
#include "editor/format_code.h"
#include "rune/formatter.h"

namespace {

using editor::code_edit::format_code;
using editor::code_edit::string_literal_spans;
using editor::code_edit::tidy_lines;

// Checks formatting first through plain functions and then through the panel. The FormatCode tests
// hand text to the formatter and its helpers and compare the returned text or error. The panel
// tests send key and text events, or set a request flag on the editor, run a frame, and then read
// the buffer, the status, the find state and the events left over for the text edit. Within a
// panel test the state carries over from step to step, so the order of the steps matters.
ui::gui::Modifiers ctrl() { return {.ctrl = true, .command = true}; }

TEST(FormatCode, ScriptsAreFormattedOnlyWhenNothingButLayoutChanges) {
    EXPECT_EQ(format_code("pub fn f() {\nlet x = 1;\n   x\n}\n", true), "pub fn f() {\n    let x = 1;\n    x\n}\n")
        << "a re-indent is accepted";
    EXPECT_EQ(format_code("pub fn f() {\n    1\n}\n\n\n", true), "pub fn f() {\n    1\n}\n");
    // The error counts lines from 1: `let y = ;` is the third line of the text.
    EXPECT_EQ(format_code("pub fn f() {\n    let x = 1;\n    let y = ;\n}\n", true).error(),
              "Can't format until line 3 compiles");
    // A template holding a double quote reads, to the literal scanner, as a string running into
    // the code after it; respacing that code would change the "string", so nothing changes.
    EXPECT_EQ(format_code("pub fn f(x) {\n    `\"` + x+1 + `\"`\n}\n", true).error(), rune::kFormatRefused);
}

TEST(FormatCode, OtherFilesOnlyHaveTheirLinesTidied) {
    // Trailing blanks and the carriage returns go and a missing final line feed is added, but the
    // leading tab stays: tidying never re-indents.
    EXPECT_EQ(format_code("void main() {  \r\n\tx;\t\r\n}", false), "void main() {\n\tx;\n}\n");
    EXPECT_EQ(format_code("let x = ;", false), "let x = ;\n") << "a shader or text file is never compiled";
    // The result ends in exactly one line feed, so even empty text becomes a single empty line.
    EXPECT_EQ(tidy_lines(""), "\n");
    EXPECT_EQ(tidy_lines("\n\n\n"), "\n");
    EXPECT_EQ(tidy_lines("a \u3000\nb\n\n"), "a\nb\n") << "Unicode white space is trailing space too";
}

TEST(FormatCode, StringLiteralSpansSkipCommentsAndCharLiterals) {
    using Spans = std::vector<std::string_view>;
    // Spans include their quotes. The escaped quote in the first string doesn't end it, and the
    // quote held by the char literal doesn't open one; otherwise the code up to the next quote
    // would count as a string.
    EXPECT_EQ(string_literal_spans(R"(let a = "x \" y"; // "no"
/* "nor" */ let c = '"'; let d = '\''; let e = "z")"),
              (Spans{R"("x \" y")", R"("z")"}));
    // A string that is never closed runs to the end of the text instead of being dropped.
    EXPECT_EQ(string_literal_spans("\"open to the end"), (Spans{"\"open to the end"}));
    EXPECT_EQ(string_literal_spans("/* */\"a\""), (Spans{"\"a\""}));
    EXPECT_EQ(string_literal_spans("'\\u{22}' \"b\""), (Spans{"\"b\""})) << "an escaped char literal";
}

TEST(PanelFormat, FormattedThenAlreadyTidyWithOneUndoStepAndReadOnlyIgnored) {
    PanelCommandsHarness h("pub fn f() {\n1\n}\n");
    // The key and the character it types arrive in one frame, so the panel has to take both or the
    // character would land in the formatted text.
    h.frame({ui::gui::input::Key{ImGuiKey_F, true, false, {.alt = true, .shift = true}}, ui::gui::input::Text{"\xC3\x8F"}});
    EXPECT_EQ(h.text(), "pub fn f() {\n    1\n}\n") << "and the chord's character is not typed";
    EXPECT_EQ(h.status(), "Formatted");
    EXPECT_FALSE(h.tab().preview);
    ui::gui::UndoHistory& undo = ui::gui::text_edit_state(h.gui, h.id).undo;
    // Taken after the first format, so the comparison below shows whether a format that changes
    // nothing adds a step.
    const std::size_t undo_after = undo.size();
    ASSERT_TRUE(undo.has_undo(h.text()));

    // The flag asks for the same command without a key press; the frame that serves it also clears
    // it.
    h.editor.format_requested = true;
    h.frame();
    EXPECT_EQ(h.status(), "Already tidy");
    EXPECT_EQ(undo.size(), undo_after) << "and no second undo step";
    // Undo belongs to the text edit, which must have the focus to receive Ctrl+Z.
    ui::gui::focus_text_edit(h.gui, h.id);
    h.press(ImGuiKey_Z, ctrl());
    EXPECT_EQ(h.text(), "pub fn f() {\n1\n}\n") << "one undo brings the old text back";
    EXPECT_FALSE(h.editor.format_requested);

    h.text() = "pub fn f() {\n    let y = ;\n}\n";
    h.editor.format_requested = true;
    h.frame();
    EXPECT_EQ(h.status(), "Can't format until line 2 compiles");
    EXPECT_TRUE(h.editor.status->is_error);
    EXPECT_EQ(h.text(), "pub fn f() {\n    let y = ;\n}\n");

    // Without this the error from the step before would still be there, and the last check
    // couldn't tell that the read-only tab set no status.
    h.editor.status.reset();
    // This text would change if it were formatted, so finding it unchanged proves that the request
    // was ignored.
    h.text() = "pub fn f() {\n1\n}\n";
    h.tab().read_only = true;
    h.editor.format_requested = true;
    h.frame();
    EXPECT_EQ(h.text(), "pub fn f() {\n1\n}\n");
    EXPECT_FALSE(h.editor.status) << "a read-only tab ignores Format without a word";
}

TEST(PanelChords, ExactModifiersAndWhatReachesTheTextEdit) {
    PanelCommandsHarness h("let x = 1;\n");
    // The added Shift is enough to stop Ctrl+F from matching, and the unmatched key has to be
    // passed on.
    h.frame({ui::gui::input::Key{ImGuiKey_F, true, false, {.ctrl = true, .shift = true, .command = true}}});
    EXPECT_FALSE(h.editor.code_edit.find) << "Ctrl+Shift+F is no chord of the panel";
    ASSERT_EQ(h.left_for_the_edit.size(), 1u);

    h.frame({ui::gui::input::Key{ImGuiKey_Z, true, false, {.alt = true}}, ui::gui::input::Text{"\xCE\xA9"}});
    EXPECT_TRUE(h.editor.wrap);
    EXPECT_TRUE(h.left_for_the_edit.empty()) << "Alt+Z and the character it would type are gone";
    EXPECT_EQ(h.text(), "let x = 1;\n");
    // Alt+Z still toggles wrap back off and is removed, but the text now follows the A key and
    // belongs to it, so both of those events remain.
    h.frame({ui::gui::input::Key{ImGuiKey_Z, true, false, {.alt = true}}, ui::gui::input::Key{ImGuiKey_A, true, false, {}},
             ui::gui::input::Text{"a"}});
    EXPECT_FALSE(h.editor.wrap);
    EXPECT_EQ(h.left_for_the_edit.size(), 2u) << "a key press in between keeps the text";

    // Ctrl+H with a multi-line selection: the replace row, and no query from the selection.
    h.select(0, h.text().size());
    // The selection takes in the final line feed, which is enough to make it multi-line and leave
    // the query empty.
    h.frame({ui::gui::input::Key{ImGuiKey_H, true, false, ctrl()}});
    ASSERT_TRUE(h.editor.code_edit.find);
    EXPECT_TRUE(h.editor.code_edit.find->replace_shown);
    EXPECT_EQ(h.editor.code_edit.find->query, "");
}

TEST(PanelChords, AnotherFieldKeepsItsKeysButTheMenuStillOpensTheBar) {
    PanelCommandsHarness h("let x = 1;\n");
    // The focus goes to a different widget id, so the panel must leave Ctrl+F in the event list.
    ui::gui::focus_text_edit(h.gui, ui::gui::widget_id("code", "elsewhere.rn"));
    h.frame({ui::gui::input::Key{ImGuiKey_F, true, false, ctrl()}});
    EXPECT_FALSE(h.editor.code_edit.find);
    EXPECT_EQ(h.left_for_the_edit.size(), 1u);

    // A request by flag doesn't depend on which field has the focus.
    h.editor.find_requested = true;
    h.frame();
    EXPECT_TRUE(h.editor.code_edit.find);
    EXPECT_FALSE(h.editor.find_requested);
}

TEST(PanelChords, CursorCountRowAndTheShortcutsWindow) {
    PanelCommandsHarness h("a\nb\nc\n");
    h.editor.code_edit.owner = h.id;
    // Offsets 2 and 4 are the starts of the lines "b" and "c", each an empty range. With the main
    // cursor they make the 3 in the label.
    h.editor.code_edit.extra_cursors = {{2, 2}, {4, 4}};
    h.frame();
    EXPECT_TRUE(h.shows("3 cursors (Esc: one)"));
    h.press(ImGuiKey_Escape);
    h.frame();
    EXPECT_FALSE(h.shows("3 cursors (Esc: one)"));

    h.editor.shortcuts_open = true;
    h.frame();
    EXPECT_TRUE(h.shows("Add a cursor where you click"));
}

}  // namespace
