// Find and replace: the matches of a query, and the find bar driven in headless panel frames
// (stepping with wrap-around, Replace, Replace all, the count label, the fields' focus).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel_commands_harness.h"
#include "editor/find.h"

namespace {

using editor::code_edit::find_matches;
using editor::code_edit::Match;

// Expected matches are half-open ranges of byte offsets, not characters, so a two-byte UTF-8
// letter moves every later match by two.
struct FindCase {
    const char* name;
    std::string text, query;
    bool match_case, whole_words;
    std::vector<Match> expected;
};

TEST(FindMatches, Cases) {
    // In the accented case the capital takes 2 bytes and "rger" 4, so the space is at 6 and the
    // lower-case word spans 7 to 13. In the whole-word case xfoo, foo_ and foo1 each have a word
    // character touching foo, which leaves the words at 0 and 19. In the non-ASCII case the "té"
    // at 2 is refused because the letter before it belongs to the same word.
    const std::vector<FindCase> cases = {
        {"empty query", "abc", "", false, false, {}},
        {"overlapping", "aaa", "aa", true, false, {{0, 2}, {1, 3}}},
        {"ASCII folds", "ABC abc", "abc", false, false, {{0, 3}, {4, 7}}},
        {"match case", "ABC abc", "abc", true, false, {{4, 7}}},
        {"an accented capital is not folded", "\xC3\x84rger \xC3\xA4rger", "\xC3\xA4rger", false, false, {{7, 13}}},
        {"whole words at both ends", "foo xfoo foo_ foo1 foo", "foo", false, true, {{0, 3}, {19, 22}}},
        {"a non-ASCII letter is a word character", "\xC3\xA9t\xC3\xA9 t\xC3\xA9", "t\xC3\xA9", true, true, {{6, 9}}},
        {"regex characters are literal", "a.*b ab a.*b", ".*", true, false, {{1, 3}, {9, 11}}},
        {"a multi-line query", "a\nb a\nb", "a\nb", true, false, {{0, 3}, {4, 7}}},
        {"a query longer than the text", "ab", "abc", true, false, {}},
    };
    for (const FindCase& c : cases)
        EXPECT_EQ(find_matches(c.text, c.query, c.match_case, c.whole_words), c.expected) << c.name;
}

TEST(FindMatches, StopsAtTenThousand) {
    // Every one of the 30,000 bytes matches, so the cap ends the search. The matches kept are the
    // first ones in the text, the last of them at 9,999.
    const std::string text(30'000, 'x');
    const std::vector<Match> matches = find_matches(text, "x", false, false);
    ASSERT_EQ(matches.size(), editor::code_edit::kMaxMatches);
    EXPECT_EQ(matches.back(), (Match{9'999, 10'000}));
    // Overlapping matches start at 1,048,576 - 5,000 + 1 = 1,043,577 positions, far above the cap.
    EXPECT_EQ(find_matches(std::string(1 << 20, 'a'), std::string(5000, 'a'), true, false).size(), 10'000u)
        << "a huge query is searched like any other";
}

TEST(FindBar, CountLabelAndStepsWrapAroundBothWays) {
    // The three matches are at 2, 6 and 10, and the steps below move among them.
    PanelCommandsHarness h("x a x a x a\n");
    h.editor.code_edit.open_find(false, "a");
    h.frame();
    EXPECT_TRUE(h.shows("3 found"));
    EXPECT_EQ(h.highlights.matches.size(), 3u);

    // With no selection, Next selects the first match.
    h.editor.code_edit.extra_cursors.clear();
    // Resetting the cursor leaves no caret to step from, unlike select(0, 0) further down, which
    // puts one at the start.
    ui::gui::text_edit_state(h.gui, h.id).cursor.reset();
    h.press(ImGuiKey_F3);
    EXPECT_EQ(h.selection(), (std::pair<std::size_t, std::size_t>{2, 3}));
    EXPECT_TRUE(h.shows("1 of 3"));

    // Selecting the last match by hand shows that stepping starts from the editor's selection, not
    // from an index the bar remembers.
    h.select(10, 11);
    h.press(ImGuiKey_G, {.ctrl = true, .command = true});
    EXPECT_EQ(h.selection(), (std::pair<std::size_t, std::size_t>{2, 3})) << "Next from the last wraps to the first";
    h.press(ImGuiKey_F3, {.shift = true});
    EXPECT_EQ(h.selection(), (std::pair<std::size_t, std::size_t>{10, 11})) << "Previous from the first wraps to the last";
    h.click("Previous match (Shift+Enter, Shift+F3)");
    EXPECT_EQ(h.selection(), (std::pair<std::size_t, std::size_t>{6, 7}));

    h.select(0, 0);
    h.click("Next match (Enter, F3)");
    EXPECT_EQ(h.selection(), (std::pair<std::size_t, std::size_t>{2, 3})) << "from a caret, the first match after it";
}

TEST(FindBar, TenThousandMatchesWithoutACurrentOne) {
    // The text has more matches than the cap, so the label shows the capped 10000. The caret at 0
    // selects no match, hence "found" instead of a "1 of" position.
    PanelCommandsHarness h(std::string(12'000, 'x'));
    h.select(0, 0);
    h.editor.code_edit.open_find(false, "x");
    h.editor.code_edit.find->focus_request = false;  // the query is set here, not typed
    h.frame();
    EXPECT_TRUE(h.shows("10000 found"));
    h.editor.code_edit.find->query = "y";
    h.frame();
    EXPECT_TRUE(h.shows("no matches"));
    // An empty query is not a failed search: the label goes away and so do the highlights.
    h.editor.code_edit.find->query.clear();
    h.frame();
    EXPECT_FALSE(h.shows("no matches"));
    EXPECT_TRUE(h.highlights.matches.empty());
}

TEST(FindBar, ReplaceFirstSelectsThenReplacesAndReplaceAllSkipsOverlaps) {
    PanelCommandsHarness h("aaa one aaa\n");
    h.editor.code_edit.open_find(true, "aa");
    h.editor.code_edit.find->replacement = "b";
    // A bare caret is not a match, so the first Replace has nothing to replace and moves to the
    // match at 0 to 2.
    h.select(0, 0);
    h.frame();
    h.click("Replace this match and go to the next");
    EXPECT_EQ(h.text(), "aaa one aaa\n") << "the first press only selects";
    EXPECT_EQ(h.selection(), (std::pair<std::size_t, std::size_t>{0, 2}));
    h.click("Replace this match and go to the next");
    // The match at 0 to 2 becomes "b", which shortens the text by one byte. The overlapping match
    // at 1 is gone with it, and the next "aa" is now at 7.
    EXPECT_EQ(h.text(), "ba one aaa\n");
    EXPECT_EQ(h.selection(), (std::pair<std::size_t, std::size_t>{7, 9})) << "the next match after the replacement";
    // Replacing counts as an edit, so the tab is no longer a preview.
    EXPECT_FALSE(h.tab().preview);

    // "aaa" holds two overlapping matches, 0 to 2 and 1 to 3. Replacing the first uses up the byte
    // the second starts with, so one replacement is made and counted.
    h.text() = "aaa\n";
    h.frame();
    h.click("Replace all");
    EXPECT_EQ(h.text(), "ba\n");
    EXPECT_EQ(h.status(), "Replaced 1");
    // Replace all must leave an undo step behind, as typing would.
    ASSERT_TRUE(ui::gui::text_edit_state(h.gui, h.id).undo.has_undo(h.text()));

    h.tab().read_only = true;
    // The test writes the text directly, which read_only does not prevent; what it must stop is
    // the button.
    h.text() = "aaa\n";
    h.frame();
    h.click("Replace all");
    EXPECT_EQ(h.text(), "aaa\n") << "a read-only file is never changed";
}

TEST(FindBar, EnterKeepsTheFieldsFocusAndEscapeGivesItBackToTheCode) {
    PanelCommandsHarness h("one two one two\n");
    h.select(0, 0);
    h.press(ImGuiKey_F, {.ctrl = true, .command = true});
    ASSERT_TRUE(h.editor.code_edit.find);
    // The focus asked for when the bar opens is checked after several frames, since ImGui applies
    // a focus request in a later frame than the one that makes it.
    h.frame();
    h.frame();
    h.frame();
    EXPECT_TRUE(h.editor.code_edit.find->field_focused) << "opening the bar focuses its query";
    // The text goes to whichever field has the focus, so this also proves that the query field
    // receives typing.
    h.frame({ui::gui::input::Text{"two"}});
    h.frame();
    EXPECT_EQ(h.editor.code_edit.find->query, "two");
    EXPECT_EQ(h.selection(), (std::pair<std::size_t, std::size_t>{4, 7})) << "a changed query selects the first match";

    // The matches are at 4 and 12. Enter steps from the first to the second, and the field must
    // still be focused a frame later so that Enter can be pressed again.
    h.press(ImGuiKey_Enter);
    h.frame();
    EXPECT_EQ(h.selection(), (std::pair<std::size_t, std::size_t>{12, 15}));
    EXPECT_TRUE(h.editor.code_edit.find->field_focused);
    // Shift is held by an event of its own around the key press and released afterwards, so that
    // Escape below arrives without it.
    h.frame({ui::gui::input::ModifiersChanged{{.shift = true}}});
    h.press(ImGuiKey_Enter, {.shift = true});
    h.frame({ui::gui::input::ModifiersChanged{{}}});
    EXPECT_EQ(h.selection(), (std::pair<std::size_t, std::size_t>{4, 7}));
    EXPECT_TRUE(h.editor.code_edit.find->field_focused);

    h.press(ImGuiKey_Escape);
    EXPECT_FALSE(h.editor.code_edit.find) << "Escape closes the bar";
    // The focus returns to the code's own text field, so the next keys go to the text.
    EXPECT_EQ(ui::gui::focused_text_edit(h.gui), h.id);
    // The match at 4 to 7 is still selected after Escape, and reopening takes its text as the
    // query.
    h.press(ImGuiKey_F, {.ctrl = true, .command = true});
    h.frame();
    EXPECT_EQ(h.editor.code_edit.find->query, "two") << "reopened with the selection as its query";
}

}  // namespace
