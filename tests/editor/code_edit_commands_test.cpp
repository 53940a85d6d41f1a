// The line and cursor commands, each pressed once in the pass over a small text.
#include <gtest/gtest.h>

#include "code_edit_harness.h"

using editor::code_edit::Cursor;
using editor::code_edit::Cursors;
using namespace ui::gui;

namespace {

// One row: the text and cursors before the key press, and both after it. Cursors are {anchor,
// head} pairs of byte offsets with the primary first, so comparing the lists also checks which
// cursor is the primary.
struct Case {
    const char* name;
    std::string text;
    Cursors cursors;
    input::Key key;
    std::string expected;
    Cursors expected_cursors;  // empty: not checked
};

// The command flag is set beside ctrl, as ctrl() in the harness does. Designators must follow the
// declaration order of the struct, hence alt, ctrl, shift, command in these helpers.
ui::gui::Modifiers ctrl_shift() { return {.ctrl = true, .shift = true, .command = true}; }
ui::gui::Modifiers ctrl_alt() { return {.alt = true, .ctrl = true, .command = true}; }
ui::gui::Modifiers alt_shift() { return {.alt = true, .shift = true}; }

}  // namespace

// The rows share one harness, so text and cursors are both set anew for each. The checks are
// EXPECTs: a failing row is reported by its name and the rows after it still run.
TEST(CodeEditCommands, EachCommandOnItsEdgeCases) {
    const Case cases[] = {
        {"Alt+Up on the first line", "a\nb", {{0, 0}}, press(ImGuiKey_UpArrow, alt()), "a\nb", {{0, 0}}},
        {"Alt+Down on the last line", "a\nb", {{2, 2}}, press(ImGuiKey_DownArrow, alt()), "a\nb", {{2, 2}}},
        {"Alt+Down moves lines 3 and 4 of a selection up to line 5's start", "1\n2\n3\n4\n5\n6", {{4, 8}},
         press(ImGuiKey_DownArrow, alt()), "1\n2\n5\n3\n4\n6", {{6, 10}}},
        {"Alt+Up moves the block of lines 2 to 6", "1\n2\n3\n4\n5\n6\n7", {{2, 2}, {10, 10}},
         press(ImGuiKey_UpArrow, alt()), "2\n3\n4\n5\n6\n1\n7", {{0, 0}, {8, 8}}},
        {"Alt+Shift+Down copies and sits on the lower copy", "ab\ncd", {{1, 1}}, press(ImGuiKey_DownArrow, alt_shift()),
         "ab\nab\ncd", {{4, 4}}},
        {"Alt+Shift+Up stays on the upper copy", "ab\ncd", {{1, 1}}, press(ImGuiKey_UpArrow, alt_shift()), "ab\nab\ncd",
         {{1, 1}}},
        {"Ctrl+Alt+Down adds a cursor below", "abc\nabc", {{2, 2}}, press(ImGuiKey_DownArrow, ctrl_alt()), "abc\nabc",
         {{6, 6}, {2, 2}}},
        {"Ctrl+Alt+Up on the first line adds nothing", "abc", {{2, 2}}, press(ImGuiKey_UpArrow, ctrl_alt()), "abc",
         {{2, 2}}},
        {"Escape with three cursors keeps the primary", "abc", {{1, 1}, {0, 0}, {3, 3}}, press(ImGuiKey_Escape), "abc",
         {{1, 1}}},
        {"Ctrl+/ comments at the smallest indentation", "    a\n        b", {{0, 12}}, press(ImGuiKey_Slash, ctrl()),
         "    // a\n    //     b", {}},
        {"Ctrl+/ uncomments", "    // a\n    //     b", {{0, 20}}, press(ImGuiKey_Slash, ctrl()), "    a\n        b", {}},
        {"Ctrl+/ with one line commented comments both", "// a\nb", {{0, 6}}, press(ImGuiKey_Slash, ctrl()),
         "// // a\n// b", {}},
        {"Ctrl+/ skips blank lines", "a\n  \nb", {{0, 6}}, press(ImGuiKey_Slash, ctrl()), "// a\n  \n// b", {}},
        {"Ctrl+] indents", "a\nb", {{0, 3}}, press(ImGuiKey_RightBracket, ctrl()), "    a\n    b", {}},
        {"Tab after 6 characters inserts 2 spaces", "abcdef", {{6, 6}}, press(ImGuiKey_Tab), "abcdef  ", {{8, 8}}},
        {"Tab with tab indentation inserts a tab", "\tx\n\ty", {{1, 1}}, press(ImGuiKey_Tab), "\t\tx\n\ty", {{2, 2}}},
        {"Tab over two lines indents both and keeps the selection", "ab\ncd", {{1, 4}}, press(ImGuiKey_Tab),
         "    ab\n    cd", {{5, 12}}},
        {"Shift+Tab removes 4 of 6 spaces", "      x", {{7, 7}}, press(ImGuiKey_Tab, shift()), "  x", {{3, 3}}},
        {"Shift+Tab removes a leading tab only", "\t  x", {{4, 4}}, press(ImGuiKey_Tab, shift()), "  x", {}},
        {"Ctrl+[ outdents", "    x", {{5, 5}}, press(ImGuiKey_LeftBracket, ctrl()), "x", {{1, 1}}},
        {"Enter between braces", "    f() {}", {{9, 9}}, press(ImGuiKey_Enter), "    f() {\n        \n    }",
         {{18, 18}}},
        {"Enter on a line of blanks", "    ", {{4, 4}}, press(ImGuiKey_Enter), "\n    ", {{5, 5}}},
        {"Enter at the start of an indented line", "    x", {{0, 0}}, press(ImGuiKey_Enter), "\nx", {{1, 1}}},
        {"Shift+Enter keeps the indentation", "  a b", {{3, 3}}, press(ImGuiKey_Enter, shift()), "  a\n  b", {{6, 6}}},
        {"Ctrl+Shift+K on the only line", "abc", {{1, 1}}, press(ImGuiKey_K, ctrl_shift()), "", {{0, 0}}},
        {"Ctrl+Shift+K keeps the column", "abc\ndef\nxy", {{6, 6}}, press(ImGuiKey_K, ctrl_shift()), "abc\nxy",
         {{6, 6}}},
        {"Ctrl+Shift+K on the last line", "abc\ndef", {{5, 5}}, press(ImGuiKey_K, ctrl_shift()), "abc", {{3, 3}}},
        {"Ctrl+Shift+K puts a column inside a character back to its start", "abc\nxyz\n\u00e9\u00e9", {{5, 5}},
         press(ImGuiKey_K, ctrl_shift()), "abc\n\u00e9\u00e9", {{4, 4}}},
    };
    CodeEditHarness h;  // one context for all: building its fonts is the slow part
    for (const Case& c : cases) {
        // The text must be set first: set_cursors reads it to turn byte offsets into character
        // indices.
        h.text = c.text;
        h.set_cursors(c.cursors);
        h.frame({c.key});
        EXPECT_EQ(h.text, c.expected) << c.name;
        // An empty list can mark a row where only the text matters, because cursors() returns at
        // least the primary.
        if (!c.expected_cursors.empty()) {
            EXPECT_EQ(h.cursors(), c.expected_cursors) << c.name;
        }
    }
}

// The first harness refuses for want of a comment prefix, the second because it is read only. In
// both the text has to come out of the frame as it went in.
TEST(CodeEditCommands, RefusedCommandsReachTheTextEdit) {
    CodeEditHarness plain("ab");
    plain.prefix.reset();
    plain.set_cursors({{2, 2}});
    plain.frame({press(ImGuiKey_Slash, ctrl())});
    EXPECT_EQ(plain.text, "ab") << "no comment prefix: refused";
    EXPECT_FALSE(plain.pass_changed);

    CodeEditHarness locked("a\nb");
    locked.read_only = true;
    locked.set_cursors({{0, 0}});
    locked.frame({press(ImGuiKey_DownArrow, alt()), press(ImGuiKey_Enter), press(ImGuiKey_Tab)});
    EXPECT_EQ(locked.text, "a\nb");
    locked.set_cursors({{0, 0}});
    locked.frame({press(ImGuiKey_DownArrow, ctrl_alt())});
    EXPECT_EQ(locked.cursors().size(), 2u) << "adding cursors works read only";
}

// The word foo lies at 0, 8 and 16. From byte 9 the presses select 8 to 11, add 16 to 19, then
// wrap to 0 to 3, and each new match goes to the front of the list.
TEST(CodeEditCommands, CtrlDSelectsTheWordThenNextOccurrencesWrappingAround) {
    CodeEditHarness h("foo bar foo baz foo");
    h.set_cursors({{9, 9}});
    h.frame({press(ImGuiKey_D, ctrl())});
    EXPECT_EQ(h.cursors(), (Cursors{{8, 11}}));
    h.frame({press(ImGuiKey_D, ctrl())});
    EXPECT_EQ(h.cursors(), (Cursors{{16, 19}, {8, 11}})) << "the next one after it becomes the primary";
    // The harness never clears the request, so it can be read here after the frame.
    EXPECT_TRUE(h.state.scroll_request.set);
    h.frame({press(ImGuiKey_D, ctrl())});
    EXPECT_EQ(h.cursors().front(), (Cursor{0, 3})) << "wrapping to the start";
    h.frame({press(ImGuiKey_D, ctrl())});
    EXPECT_EQ(h.cursors().size(), 3u) << "every match taken: nothing changes";

    // Byte 2 lies between the two spaces, with no word on either side; at 1 or 3 the cursor would
    // touch one.
    CodeEditHarness blank("a  b");
    blank.set_cursors({{2, 2}});
    blank.frame({press(ImGuiKey_D, ctrl())});
    EXPECT_EQ(blank.cursors(), (Cursors{{2, 2}})) << "outside a word nothing changes";
}

// Escape with several cursors, a row of the table above, drops the extra ones. With a single
// cursor the key acts on the find bar instead.
TEST(CodeEditCommands, EscapeClosesTheFindBarWithOneCursor) {
    CodeEditHarness h("abc");
    h.state.open_find(false, "abc");
    h.set_cursors({{1, 1}});
    h.frame({press(ImGuiKey_Escape)});
    EXPECT_FALSE(h.state.find) << "the query goes with it";
    EXPECT_TRUE(ui::gui::focused_text_edit(h.gui)) << "and the code edit keeps the focus";
}
