// The input pass and the text edit driven together through a headless GUI context.
#include <gtest/gtest.h>

#include "base/text.h"
#include "code_edit_harness.h"

using editor::code_edit::Cursor;
using editor::code_edit::Cursors;
using namespace ui::gui;

// With two cursors the pass edits the text itself and reports a change. With one, the text edit
// does the typing, so the flag is false although the text has changed.
TEST(CodeEditPass, TypingAtTwoCursorsAndPageDownLeavingOne) {
    CodeEditHarness h("ab\ncd\nef\n");
    h.set_cursors({{0, 0}, {3, 3}});
    // Only the Text event inserts; the key press before it must add nothing. The cursors end after
    // their own B: 0 + 1 = 1 and 3 + 2 = 5.
    h.frame({press(ImGuiKey_B, shift()), input::Text{"B"}});
    EXPECT_EQ(h.text, "Bab\nBcd\nef\n");
    EXPECT_TRUE(h.pass_changed);
    EXPECT_EQ(h.cursors(), (Cursors{{1, 1}, {5, 5}}));

    h.frame({press(ImGuiKey_PageDown)});
    const Cursors after = h.cursors();
    ASSERT_EQ(after.size(), 1u) << "Page Down keeps the primary cursor only";
    EXPECT_EQ(after[0].head, h.text.size()) << "and the text edit moves it a page down";

    h.frame({input::Text{"z"}});
    EXPECT_EQ(h.text, "Bab\nBcd\nef\nz") << "one cursor: typing is left to the text edit";
    EXPECT_FALSE(h.pass_changed);
}

TEST(CodeEditPass, CopyCutAndPasteWithSeveralCursors) {
    CodeEditHarness h("one two three");
    h.set_cursors({{0, 3}, {4, 7}});
    auto out = h.frame({input::Copy{}});
    EXPECT_EQ(out.copied_texts, (std::vector<std::string>{"one\ntwo"}));

    // The texts are joined in text order, not list order: the primary's "two" comes second,
    // between the empty texts from 0 and 13.
    h.set_cursors({{4, 7}, {0, 0}, {13, 13}});
    out = h.frame({input::Copy{}});
    EXPECT_EQ(out.copied_texts, (std::vector<std::string>{"\ntwo\n"})) << "empty cursors give empty texts";

    h.set_cursors({{0, 3}, {4, 7}});
    out = h.frame({input::Cut{}});
    EXPECT_EQ(out.copied_texts, (std::vector<std::string>{"one\ntwo"}));
    EXPECT_EQ(h.text, "  three");
    EXPECT_EQ(h.cursors(), (Cursors{{0, 0}, {1, 1}}));

    struct Case {
        const char* pasted;
        std::size_t cursors;
        const char* expected;
    };
    // When the pasted text has as many lines as there are cursors, each cursor gets one line in
    // text order, so A goes to byte 0 although the primary is at 2. Otherwise the whole text goes
    // in at each cursor. "A\nB\n" counts as three lines with its empty last one, so two cursors do
    // not share it out.
    const Case cases[] = {
        {"A\nB", 2, "Ax Bx"},
        {"A\nB", 3, "A\nBx A\nBxA\nB"},
        {"A\nB\n", 2, "A\nB\nx A\nB\nx"},
    };
    for (const Case& c : cases) {
        h.text = "x x";
        Cursors cursors{{2, 2}, {0, 0}};
        if (c.cursors == 3) cursors.push_back({3, 3});
        h.set_cursors(cursors);
        h.frame({input::Paste{c.pasted}});
        EXPECT_EQ(h.text, c.expected) << c.pasted << " at " << c.cursors << " cursors";
    }
}

TEST(CodeEditPass, MergesKeepTheEarlierCursorsDirection) {
    CodeEditHarness h("abcdef");
    h.set_cursors({{1, 1}, {2, 2}});
    h.frame({press(ImGuiKey_LeftArrow)});
    h.frame({press(ImGuiKey_LeftArrow)});
    EXPECT_EQ(h.cursors(), (Cursors{{0, 0}})) << "two cursors at one place merge";

    // Shift+Right gives {3, 2} and {2, 5}. They overlap and merge into bytes 2 to 5, with the head
    // at the lower end as in the first: {5, 2}.
    h.set_cursors({{3, 1}, {2, 4}});
    h.frame({press(ImGuiKey_RightArrow, shift())});
    EXPECT_EQ(h.cursors(), (Cursors{{5, 2}})) << "backwards like the earlier one";

    // Shift+End takes both heads to 6, so the second selection lies within the first.
    h.set_cursors({{0, 2}, {2, 3}});
    h.frame({press(ImGuiKey_End, shift())});
    EXPECT_EQ(h.cursors().size(), 1u);
    h.set_cursors({{0, 2}, {3, 3}});
    h.frame({press(ImGuiKey_RightArrow, shift())});
    EXPECT_EQ(h.cursors(), (Cursors{{0, 3}, {3, 4}})) << "a cursor starting where a selection ends stays separate";
}

TEST(CodeEditPass, HomeTwiceAndReadOnlyRows) {
    CodeEditHarness h("    abc\n  de");
    h.set_cursors({{7, 7}, {12, 12}});
    h.frame({press(ImGuiKey_Home)});
    EXPECT_EQ(h.cursors(), (Cursors{{4, 4}, {10, 10}})) << "the first non-blank character";
    h.frame({press(ImGuiKey_Home)});
    EXPECT_EQ(h.cursors(), (Cursors{{0, 0}, {8, 8}})) << "then the line start";

    h.read_only = true;
    h.set_cursors({{1, 1}, {9, 9}});
    h.frame({press(ImGuiKey_RightArrow, shift())});
    EXPECT_EQ(h.cursors(), (Cursors{{1, 2}, {9, 10}})) << "navigation works read only";
    // Three kinds of change in one frame, none of which may touch the text; one cursor is left
    // after them.
    h.frame({press(ImGuiKey_Backspace), input::Text{"q"}, input::Paste{"p"}});
    EXPECT_EQ(h.text, "    abc\n  de") << "nothing changes";
    EXPECT_EQ(h.cursors().size(), 1u);
}

TEST(CodeEditPass, OneUndoRestoresTheTextAndPrimaryCursorFromBeforeTheFrame) {
    CodeEditHarness h("a\nb\n");
    h.set_cursors({{1, 1}, {3, 3}});
    // A step of 2.0 instead of the usual 0.1 puts an idle pause between placing the cursors and
    // typing.
    h.frame({}, 2.0);
    // Both texts arrive in one frame and form one undo step, so a single Ctrl+Z takes back X and Y
    // at both cursors.
    h.frame({input::Text{"X"}, input::Text{"Y"}});
    EXPECT_EQ(h.text, "aXY\nbXY\n");
    h.frame({press(ImGuiKey_Z, ctrl())});
    EXPECT_EQ(h.text, "a\nb\n");
    EXPECT_EQ(h.cursors(), (Cursors{{1, 1}})) << "one cursor, where the primary was";
}

TEST(CodeEditPass, SmallOperationsAndFocusChanges) {
    CodeEditHarness h("1\n2\n3\n4\n5\n6\n7\n8\n");
    h.set_cursors({{12, 12}, {0, 0}});
    editor::code_edit::set_text(h.state, h.gui, h.id, h.text, "a\nb\nc\nd\ne");
    EXPECT_EQ(h.cursors(), (Cursors{{0, 0}})) << "line 7 of a 5-line text: the start";
    h.frame({press(ImGuiKey_Z, ctrl())});
    EXPECT_EQ(h.text, "1\n2\n3\n4\n5\n6\n7\n8\n") << "set_text is one undo step";

    editor::code_edit::select_range(h.state, h.gui, h.id, h.text, 2, 4);
    EXPECT_EQ(editor::code_edit::selection(h.gui, h.id, h.text), (std::pair<std::size_t, std::size_t>{2, 4}));
    EXPECT_TRUE(h.state.scroll_request.set);
    // An edit that has not been shown has no selection, which is told apart from an empty one at
    // byte 0.
    EXPECT_EQ(editor::code_edit::selection(h.gui, ui::gui::widget_id("code", "other.rn"), h.text), std::nullopt);

    h.set_cursors({{0, 0}, {2, 2}});
    // The extra cursors belong to the edit named by state.owner. The first pass under a new id
    // must drop them, or byte offsets from one text would be applied to another.
    h.id = ui::gui::widget_id("code", "other.rn");
    ui::gui::focus_text_edit(h.gui, h.id);
    h.frame({press(ImGuiKey_Home)});
    EXPECT_TRUE(h.state.extra_cursors.empty()) << "another file's edit owns no extra cursors";

    // A text with a newline is not taken over as the query; the bar opens with an empty one.
    h.state.open_find(false, "two\nlines");
    ASSERT_TRUE(h.state.find);
    EXPECT_EQ(h.state.find->query, "");
    h.state.open_find(true, "word");
    EXPECT_EQ(h.state.find->query, "word");
    EXPECT_TRUE(h.state.find->replace_shown && h.state.find->focus_request);
    h.state.open_find(false, "");
    EXPECT_TRUE(h.state.find->replace_shown) << "never cleared by opening again";
}

TEST(CodeEditPass, CompositionAndSelectAllAreLeftToTheTextEdit) {
    CodeEditHarness h("ab cd");
    h.set_cursors({{1, 1}, {4, 4}});
    // An unfinished composition must leave both cursors in place, since the finished text goes in
    // at each of them.
    h.frame({input::Composition{"\u3042"}});
    EXPECT_EQ(h.cursors().size(), 2u);
    h.frame({input::Text{"\u3042"}});
    EXPECT_EQ(h.text, "a\u3042b c\u3042d") << "the finished text goes to every cursor";
    // The text edit selects everything with the primary while the extra cursor stays in the editor
    // state. It lies inside that selection, so the pass merges the two at Shift+Right.
    h.frame({press(ImGuiKey_A, ctrl())});
    EXPECT_EQ(h.cursors().size(), 2u) << "Ctrl+A keeps the cursors";
    h.frame({press(ImGuiKey_RightArrow, shift())});
    EXPECT_EQ(h.cursors().size(), 1u) << "the next handled event merges them into the selection";
}

TEST(CodeEditPass, BadInputKeepsPositionsOnCharacterBoundaries) {
    // The tail mixes lone carriage returns, a tab, a combining accent, a 4-byte character, a CRLF
    // line end and 2-byte letters, where a step of one byte could land inside a character.
    std::string text(10000, 'x');
    text += "\r\rtab\there e\u0301 \U0001F600\r\n\u00e9\u00e9";
    CodeEditHarness h(text);
    Cursors many;
    // Steps of 3 bytes give more than 3300 cursors; offsets that fall inside a character are left
    // out.
    for (std::size_t i = 0; i < text.size(); i += 3)
        if (ui::gui::is_char_boundary(text, i)) many.push_back({i, i});
    h.set_cursors(many);
    // The explicit length of 6 carries the zero byte into the paste; built from the plain literal,
    // the string would end after the a.
    h.frame({press(ImGuiKey_RightArrow), input::Paste{std::string("a\0b\r\nc", 6)}, press(ImGuiKey_UpArrow),
             press(ImGuiKey_Delete), input::Text{"\U0001F600"}, press(ImGuiKey_K, {.ctrl = true, .shift = true, .command = true})});
    for (int round = 0; round < 3; ++round)
        h.frame({press(ImGuiKey_Backspace), press(ImGuiKey_LeftArrow), input::Copy{}, press(ImGuiKey_End)});
    EXPECT_TRUE(base::is_valid_utf8(h.text));
    for (const Cursor& c : h.cursors()) {
        EXPECT_TRUE(ui::gui::is_char_boundary(h.text, c.anchor));
        EXPECT_TRUE(ui::gui::is_char_boundary(h.text, c.head));
    }
}

// Typing as SDL delivers it: each character's key press, then its text, then its release.
std::vector<GuiInputEvent> typed(std::string_view text) {
    // Works byte by byte, so it suits ASCII only: a longer character would be split over several
    // Text events.
    std::vector<GuiInputEvent> events;
    for (char c : text) {
        if (c == '\n') {
            events.push_back(press(ImGuiKey_Enter));
        } else if (c == '\b') {
            events.push_back(press(ImGuiKey_Backspace));
        } else if (c == '<') {
            events.push_back(press(ImGuiKey_LeftArrow));
        } else {
            // The A key is pressed whatever the character is, because the Text event after it
            // carries what gets typed.
            events.push_back(press(ImGuiKey_A));
            events.push_back(input::Text{std::string(1, c)});
        }
        events.push_back(input::Key{ImGuiKey_A, false, false, {}});
    }
    return events;
}

TEST(CodeEditPass, EveryEventOfASlowFrameLandsInOrder) {
    // The whole input arrives in one frame; `\b` is Backspace, `<` the left arrow.
    struct Case {
        const char* before;
        const char* keys;
        const char* after;
        // Defaults to the end of the expected text; only a row whose caret stops elsewhere, such
        // as "ab<)" at 2, gives its own.
        std::size_t caret = std::string_view(after).size();
    };
    // The order of events decides the result: on four blanks, "a}" must see the a first and keep
    // the indentation, while "}a" removes it before the a arrives.
    const Case cases[] = {
        {"", "ab)", "ab)"},
        {"", "ab)cd", "ab)cd"},
        {"", "println!(\"hi\");", "println!(\"hi\");"},
        {"", "f(x]\b)y", "f(x)y"},
        {"", "ab<)", "a)b", 2},
        {"", "fn f() {\nx\n}", "fn f() {\n    x\n}"},
        {"    ", "a}", "    a}"},
        {"    ", "}a", "}a"},
        {"let v = [1, 2", "];\b\b", "let v = [1, 2"},
    };
    CodeEditHarness h;
    for (const Case& c : cases) {
        h.text = c.before;
        h.set_cursors({{h.text.size(), h.text.size()}});
        int frames = 1;
        // Events left over from the first frame are worked off in empty frames for as long as a
        // repaint is requested. The limit of 100 ends a run that never settles, which the last
        // check then reports.
        for (GuiFrameOutput out = h.frame(typed(c.keys)); out.repaint_requested && frames < 100; ++frames)
            out = h.frame({});
        EXPECT_EQ(h.text, c.after) << c.keys;
        EXPECT_EQ(h.cursors(), (Cursors{{c.caret, c.caret}})) << c.keys;
        EXPECT_LT(frames, 10) << c.keys << ": a frame more for each change of hands only";
    }
}
