// The plain text operations of the code editor, case by case.
#include <gtest/gtest.h>

#include <string>

#include "editor/code_edit.h"

using namespace editor::code_edit;

// A tab is the unit only when tab-led lines outnumber space-led ones; a tie or an empty text gives
// four spaces. The width of the spaces is not measured: lines led by two still give four.
TEST(EditOps, IndentUnitCountsTabAndSpaceLedLines) {
    EXPECT_EQ(indent_unit(""), "    ");
    EXPECT_EQ(indent_unit("\tx\n  y\n"), "    ") << "a tie";
    EXPECT_EQ(indent_unit("\tx\n\ty\n  z\n"), "\t");
    EXPECT_EQ(indent_unit("\tx\r\n\ty\r\n"), "\t");
    std::string late_tabs;
    for (int i = 0; i < 2000; ++i) late_tabs += "  a\n";
    for (int i = 0; i < 3000; ++i) late_tabs += "\tb\n";
    EXPECT_EQ(indent_unit(late_tabs), "    ") << "only the first 2000 lines count";
}

TEST(EditOps, LineSpansAndTouchedLines) {
    const std::string text = "one\ntwo\nthree\nfour\n";
    EXPECT_EQ(line_span(text, 9, 5), line_span(text, 5, 9)) << "a backwards cursor spans the same lines";
    // From the middle of line 2 to the very start of line 4: lines 2 and 3 only.
    EXPECT_EQ(line_span(text, 5, 14), (LineSpan{4, 13}));
    EXPECT_EQ(touched_line_starts(text, std::vector<Cursor>{{5, 14}}), (std::vector<std::size_t>{4, 8}));
    EXPECT_EQ(touched_line_starts(text, std::vector<Cursor>{{8, 8}}), (std::vector<std::size_t>{8}));
    EXPECT_EQ(touched_line_starts(text, std::vector<Cursor>{{9, 9}, {0, 5}, {1, 1}}), (std::vector<std::size_t>{0, 4, 8}));
}

// The lines start at 0, 11, 15 and 24, and é takes 2 bytes. The flag true moves up; no value means
// there is no line in that direction.
TEST(EditOps, NeighbouringLinesKeepTheCharacterColumn) {
    const std::string text = "abcdefghij\nabc\n\u00e9\u00e9\u00e9\u00e9\nxyzw";
    EXPECT_EQ(move_line_cursor(text, 3, true), std::nullopt);
    EXPECT_EQ(move_line_cursor(text, 24, false), std::nullopt) << "the last line";
    EXPECT_EQ(move_line_cursor(text, 7, false), 14u) << "column 7 onto a line of 3 characters: its end";
    // Column 2 of "éééé" is byte 4 of the line; the line below keeps column 2, not byte 4.
    EXPECT_EQ(move_line_cursor(text, 15 + 4, false), 24u + 2);
    EXPECT_EQ(move_line_cursor(text, 11 + 2, false), 15u + 4);
    EXPECT_EQ(move_line_cursor("a\n", 0, false), 2u) << "onto the empty last line";
}

// An Edit holds the inserted text, its offset and the number of bytes removed there. {"Z", 1, 4}
// replaces bytes 1 to 5, so a cursor at 5 lands at 1 + 1 = 2. An empty batch reports no change.
TEST(EditOps, EditBatchesKeepCursorsInPlace) {
    std::string text = "hello world";
    Cursors cursors{{0, 0}};
    EXPECT_FALSE(apply_edits(text, {}, cursors));
    struct Case {
        std::size_t cursor;
        Edit edit;
        std::size_t expected;
        const char* why;
    };
    const Case cases[] = {
        {5, {"XX", 5, 0}, 7, "an insertion exactly at a cursor puts it after the text"},
        {3, {"Z", 1, 4}, 1, "inside a replaced range: the replacement's start"},
        {5, {"Z", 1, 4}, 2, "exactly at the end of a replaced range: after the replacement"},
        {8, {"", 0, 6}, 2, "after a removal: shifted back"},
    };
    for (const Case& c : cases) {
        text = "hello world";
        cursors = {{c.cursor, c.cursor}};
        EXPECT_TRUE(apply_edits(text, {c.edit}, cursors));
        EXPECT_EQ(cursors[0].head, c.expected) << c.why;
    }
    text = "ab";
    cursors = {{1, 1}};
    // Offsets in a batch refer to the text before it: both insertions name byte 1, and the first
    // does not push the second to 2.
    apply_edits(text, {{"1", 1, 0}, {"2", 1, 0}}, cursors);
    EXPECT_EQ(text, "a12b") << "two insertions at one place keep list order";
}

TEST(EditOps, TypingAndTheClosingBracketDedent) {
    struct Case {
        std::string text;
        Cursor cursor;
        std::string typed, expected;
    };
    // A closing bracket takes one indent unit off its line only when typed alone, at an empty
    // cursor, with nothing but blanks before it. Eight spaces become four, six become two and two
    // become none; "}}", a replaced selection and a line with an a on it keep their blanks.
    const Case cases[] = {
        {"        ", {8, 8}, "}", "    }"},
        {"  ", {2, 2}, "}", "}"},
        {"\t\t", {2, 2}, "]", "\t]"},
        {"a  ", {3, 3}, "}", "a  }"},
        {"    xy", {4, 6}, ")", "    )"},
        {"        ", {8, 8}, "}}", "        }}"},
        {"    ab", {4, 6}, "]", "    ]"},
        {"      ", {6, 6}, ")", "  )"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        Cursors cursors{c.cursor};
        EXPECT_TRUE(type_text(text, cursors, c.typed));
        EXPECT_EQ(text, c.expected) << "typing " << c.typed << " into '" << c.text << "'";
        EXPECT_EQ(cursors[0].head, c.expected.size());
    }
    std::string line = "abc";
    // Copies typed at earlier places push the later cursors on: the primary goes from 1 to 1 + 2 =
    // 3, and the cursor at 3 to 3 + 3 = 6.
    Cursors three{{1, 1}, {0, 0}, {3, 3}};
    EXPECT_TRUE(type_text(line, three, "x"));
    EXPECT_EQ(line, "xaxbcx");
    EXPECT_EQ(three, (Cursors{{3, 3}, {1, 1}, {6, 6}})) << "each cursor after its own copy, in list order";
    Cursors empty{{1, 1}};
    EXPECT_FALSE(type_text(line, empty, ""));
}

TEST(EditOps, IndentOutdentAndComments) {
    std::string text = "a\n\n  \nb";
    Cursors all{{0, text.size()}};
    EXPECT_TRUE(indent_lines(text, all));
    EXPECT_EQ(text, "    a\n\n      \n    b") << "empty lines skipped, a line of spaces indented";

    // At most one unit goes from a line: four of six spaces, one tab, or the single space before a
    // tab, which itself stays.
    const std::string lines = "      six\n \tmixed\n\ttab\nnone";
    const std::vector<std::size_t> starts = line_starts(lines, 0, lines.size());
    std::string out = lines;
    Cursors none;
    apply_edits(out, outdent_edits(lines, starts, "    "), none);
    EXPECT_EQ(out, "  six\n\tmixed\ntab\nnone");

    const std::string code = "    a\n        b\n";
    // The first line takes 6 bytes, so the second starts at 6. Both prefixes go in at column 4,
    // and the deeper line keeps its other four spaces after the prefix.
    const std::vector<std::size_t> two = {0, 6};
    std::string commented = code;
    apply_edits(commented, comment_edits(two, "//", 4), none);
    EXPECT_EQ(commented, "    // a\n    //     b\n");
    // The prefix is removed with or without a space after it, and that one space goes too.
    std::string bare = "    //a\n    // b\n";
    apply_edits(bare, uncomment_edits(bare, std::vector<std::size_t>{0, 8}, "//"), none);
    EXPECT_EQ(bare, "    a\n    b\n");
    EXPECT_EQ(non_blank_line_starts("a\n \t\nb", std::vector<std::size_t>{0, 2, 5}), (std::vector<std::size_t>{0, 5}));
}

TEST(EditOps, WordsIndentsSelectionsAndValidCursors) {
    const std::string text = "let caf\u00e9_2 = x";
    EXPECT_EQ(word_start_before(text, 11), 4u) << "letters of any script, digits and underscores";
    EXPECT_EQ(word_end_after(text, 4), 11u);
    EXPECT_EQ(word_start_before(text, 0), 0u);
    EXPECT_EQ(word_start_before(text, 12), 12u) << "after a space: no word";
    EXPECT_EQ(leading_indent(" \t x", 0, 4), " \t ");
    // The last argument ends the scan, so a position inside the indentation gets only the blanks
    // before it.
    EXPECT_EQ(leading_indent("    x", 0, 2), "  ");
    EXPECT_EQ(selected_texts(text, std::vector<Cursor>{{4, 0}, {2, 2}}), (std::vector<std::string_view>{"let ", ""}));
    // Byte 8 splits the é, which starts at 7, and 99 lies past the 15 bytes. The others keep their
    // list order, so the primary stays first.
    Cursors cursors{{0, 1}, {8, 8}, {0, 99}, {7, 7}, {3, 3}};
    retain_valid_cursors(cursors, text);
    EXPECT_EQ(cursors, (Cursors{{0, 1}, {7, 7}, {3, 3}})) << "inside \u00e9 and past the end are dropped";
}

// The first row is 30 wide and holds characters 0 to 3 with a newline after them; the second lies
// at y 10 to 20. Range {1, 5} starts at x 10, runs over the newline to 30 + 4 = 34 and goes on to
// x 10 in the second row.
TEST(EditOps, RangeRectanglesOverRows) {
    ui::gui::Galley::Row first{0, 0, 10, 30, 0, 3, {0, 10, 20}, true};
    ui::gui::Galley::Row second{0, 10, 10, 20, 4, 6, {0, 10}, false};
    const std::vector<ui::gui::Galley::Row> rows{first, second};
    const std::string text = "abc\nde";
    const std::vector<std::pair<std::size_t, std::size_t>> ranges{{1, 5}, {4, 4}, {2, 9}};
    const auto out = range_rects(rows, text, ranges, {0, 0, 100, 100});
    ASSERT_EQ(out.size(), 2u) << "a range past the text is skipped";
    ASSERT_EQ(out[0].rects.size(), 2u) << "a match over two rows";
    EXPECT_EQ(out[0].rects[0], (Rect{10, 0, 34, 10})) << "the first row reaches 4 past its width";
    EXPECT_EQ(out[0].rects[1], (Rect{0, 10, 10, 20}));
    EXPECT_EQ(out[1].rects, (std::vector<Rect>{{0, 10, 1, 20}})) << "an empty range at a row's start is 1 wide";
    // The clip begins at y 12: the first row ends at 10, while the second reaches 20 and still
    // overlaps it.
    const auto clipped = range_rects(rows, text, ranges, {0, 12, 100, 100});
    ASSERT_EQ(clipped.size(), 2u);
    EXPECT_EQ(clipped[0].rects.size(), 1u) << "the row above the clip is left out";
}
