/*
 * Tests markdown from its parsing up to its drawing. The parsing tests run tables of cases through
 * functions that need no GUI: a line's kind, the styled runs within a line, table cells and the
 * plain summary. The drawing tests show whole texts in a headless 400-point window and mostly
 * compare the heights they take, so they check how blocks join or separate without fixing exact
 * pixels.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"
#include "modui/markdown.h"

using modui::markdown::MarkdownLine;
using LineKind = MarkdownLine::Kind;
using ui::gui::TextFace;

TEST(Markdown, ClassifiesLines) {
    struct Case {
        std::string line;
        LineKind kind;
        int level;
        std::string text;
        std::string marker;
    };
    // Rows to note: "- - -" is a list item though it could pass for a rule, seven # signs or a #
    // without a space leave a paragraph, and a list number has at most three digits, so "1234." is
    // text. The marker of "1)" is rewritten as "1.", and two leading spaces make an item of level
    // 1 with a hollow bullet.
    const std::vector<Case> cases = {
        {"", LineKind::Blank, 0, "", ""},
        {"  \t ", LineKind::Blank, 0, "", ""},
        {"```rune", LineKind::Fence, 0, "", ""},
        {"  ```   ", LineKind::Fence, 0, "", ""},
        {"---", LineKind::Rule, 0, "", ""},
        {"***", LineKind::Rule, 0, "", ""},
        {"___", LineKind::Rule, 0, "", ""},
        {"- - -", LineKind::ListItem, 0, "- -", "\u2022"},
        {"# Title ", LineKind::Heading, 1, "Title", ""},
        {"###### six", LineKind::Heading, 6, "six", ""},
        {"####### seven", LineKind::Paragraph, 0, "####### seven", ""},
        {"#hashtag", LineKind::Paragraph, 0, "#hashtag", ""},
        {"> > inner", LineKind::Quote, 0, "> inner", ""},
        {"- item", LineKind::ListItem, 0, "item", "\u2022"},
        {"  * nested", LineKind::ListItem, 1, "nested", "\u25E6"},
        {"+ plus", LineKind::ListItem, 0, "plus", "\u2022"},
        {"1) first", LineKind::ListItem, 0, "first", "1."},
        {"123. third", LineKind::ListItem, 0, "third", "123."},
        {"1234. no", LineKind::Paragraph, 0, "1234. no", ""},
        {"   plain text  ", LineKind::Paragraph, 0, "plain text", ""},
        {"**", LineKind::Paragraph, 0, "**", ""},
        {" | a | b | ", LineKind::TableRow, 0, "| a | b |", ""},
    };
    for (const Case& c : cases) {
        const MarkdownLine m = modui::markdown::classify_line(c.line);
        EXPECT_EQ(m.kind, c.kind) << c.line;
        EXPECT_EQ(m.text, c.text) << c.line;
        EXPECT_EQ(m.marker, c.marker) << c.line;
        if (c.kind == LineKind::Heading || c.kind == LineKind::ListItem) {
            EXPECT_EQ(m.level, c.level) << c.line;
        }
    }
}

namespace {

struct Piece {
    std::string text;
    char kind;  // p plain, b bold, i italic, c code, l link
    bool operator==(const Piece&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Piece& r) { return out << r.kind << ":'" << r.text << "'"; }

// The text colour and the strong colour must differ, because runs() tells bold from plain by the
// colour alone.
const modui::markdown::RunStyle kStyle{15, {200, 200, 200, 255}, {255, 255, 255, 255}, {60, 60, 60, 255}};

// Names each section's style by its format. The order of the checks matters: code inside bold text
// must come out as code, and a link must be caught by its underline before the colour check, which
// could call it bold.
std::vector<Piece> runs(std::string_view text) {
    ui::gui::LayoutJob job;
    modui::markdown::inline_runs(job, text, kStyle);
    std::vector<Piece> out;
    for (const auto& s : job.sections) {
        const auto& f = s.format;
        char kind = 'p';
        if (f.face == TextFace::Monospace) kind = 'c';
        else if (f.face == TextFace::Italic) kind = 'i';
        else if (f.underline) kind = 'l';
        else if (f.color == kStyle.strong_color) kind = 'b';
        out.push_back({job.text.substr(s.begin, s.end - s.begin), kind});
    }
    return out;
}

}  // namespace

TEST(Markdown, SplitsInlineRuns) {
    struct Case {
        std::string text;
        std::vector<Piece> expected;
    };
    // A mark that isn't closed is kept as a plain piece of its own, as in "**open word"; "****"
    // holds nothing to make bold, so both marks are kept. A star followed by a space opens nothing
    // and stays in the surrounding piece. Code inside bold splits the bold run around it.
    const std::vector<Case> cases = {
        {"plain", {{"plain", 'p'}}},
        {"a **bold** b", {{"a ", 'p'}, {"bold", 'b'}, {" b", 'p'}}},
        {"**open word", {{"**", 'p'}, {"open word", 'p'}}},
        {"****", {{"**", 'p'}, {"**", 'p'}}},
        {"* not italic", {{"* not italic", 'p'}}},
        {"an *italic* word", {{"an ", 'p'}, {"italic", 'i'}, {" word", 'p'}}},
        {"1*2*3", {{"1", 'p'}, {"2", 'i'}, {"3", 'p'}}},
        {"run `code` now", {{"run ", 'p'}, {"code", 'c'}, {" now", 'p'}}},
        {"see [docs](https://x.example) here", {{"see ", 'p'}, {"docs", 'l'}, {" here", 'p'}}},
        {"[half](open", {{"[", 'p'}, {"half](open", 'p'}}},
        {"a [b", {{"a ", 'p'}, {"[", 'p'}, {"b", 'p'}}},
        {"end*", {{"end", 'p'}, {"*", 'p'}}},
        {"**`cube/mod.rn`**", {{"cube/mod.rn", 'c'}}},
        {"**Run `it` now.** Then", {{"Run ", 'b'}, {"it", 'c'}, {" now.", 'b'}, {" Then", 'p'}}},
    };
    for (const Case& c : cases) EXPECT_EQ(runs(c.text), c.expected) << c.text;

    // The formats themselves: code is one point smaller with its background reaching 1 point out.
    ui::gui::LayoutJob job;
    modui::markdown::inline_runs(job, "x `y` [z](q)", kStyle);
    ASSERT_EQ(job.sections.size(), 4u);
    EXPECT_EQ(job.sections[0].format.line_height, 22);  // round(15 x 1.45)
    EXPECT_EQ(job.sections[1].format.size, 14);
    EXPECT_EQ(job.sections[1].format.line_height, 20);  // round(14 x 1.45)
    EXPECT_EQ(job.sections[1].format.background, kStyle.code_background);
    EXPECT_EQ(job.sections[1].format.background_expand, 1);
    ASSERT_TRUE(job.sections[3].format.underline);
    EXPECT_EQ(job.sections[3].format.underline->width, 1);
    EXPECT_EQ(job.sections[3].format.underline->color, kStyle.strong_color);
}

TEST(Markdown, PlainSummary) {
    struct Case {
        std::string text, summary;
    };
    // The summary is the first block that isn't a heading: it ends at the blank line after it,
    // joins its lines with one space, and drops list, bold and code marks. A link's brackets and
    // double spaces within a line are kept.
    const std::vector<Case> cases = {
        {"# Title\n\n- **Jump** `fast`", "Jump fast"},
        {"", ""},
        {"# Only a heading", ""},
        {"\n\n  \n\nfirst line\nsecond  line\n\nlater", "first line second  line"},
        {"* one\n* two", "one two"},
        {"see [docs](x)", "see [docs](x)"},
    };
    for (const Case& c : cases) EXPECT_EQ(modui::plain_summary(c.text), c.summary) << c.text;
}

TEST(Markdown, GapsRoundToThirtySecondsOfAPoint) {
    EXPECT_EQ(modui::markdown::gap(15, 0.4f), 6.0f);
    // Multiples of 1/32 are exact in a float, so equality holds without a tolerance: 2.025 x 32 =
    // 64.8 rounds to 65.
    EXPECT_EQ(modui::markdown::gap(13.5f, 0.15f), 2.03125f);  // 2.025 -> 65/32
    EXPECT_EQ(modui::markdown::gap(13, 0.5f), 6.5f);
}

// Any bytes are shown without a crash, and the blocks take the room they should.
namespace {

struct Drawn {
    float height = 0;
    float past_right_edge = 0;  // how far the widest item reaches past the column, if at all
};

// How `text` draws in a 400-point column.
Drawn drawn(ui::gui::GuiContext& gui, const std::string& text) {
    Drawn out;
    // ImGui sets a window's scroll range and scrollbar from the content size of the frame before,
    // so the values of the second frame replace those of the first.
    for (int frame = 0; frame < 2; ++frame) {
        gui.run({640, 2000, 1, frame * 0.1, {}}, [&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({400, 1900});
            ImGui::Begin("markdown");
            const float top = ImGui::GetCursorPosY();
            modui::markdown::show(text, 15, false);
            out.height = ImGui::GetCursorPosY() - top;
            const ImGuiWindow* window = ImGui::GetCurrentWindow();
            // CursorMaxPos grows with the items laid out, so it holds the furthest right edge
            // reached; a text that stays within the column counts as 0.
            out.past_right_edge = std::max(window->DC.CursorMaxPos.x - window->WorkRect.Max.x, 0.0f);
            ImGui::End();
        });
    }
    return out;
}

float drawn_height(ui::gui::GuiContext& gui, const std::string& text) { return drawn(gui, text).height; }

}  // namespace

TEST(Markdown, ShowDrawsEveryKindOfBlockAndAnyBytes) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    const std::vector<std::string> texts = {
        "# Heading\n\nA paragraph with **bold**, *italics*, `code` and [a link](x).\n\n"
        "- one\n  - two\n1) three\n> quoted\n---\n```rune\nfn main() {}\n```\n",
        "```\nnever closed\n",
        "```\n```",
        std::string("\xff\xfe broken \xc3 utf-8 \r\n\r\n**"),
        "",
    };
    std::vector<float> heights;
    for (const std::string& text : texts) heights.push_back(drawn_height(gui, text));
    EXPECT_GT(heights[0], 200) << "eight blocks of 15-point text";
    EXPECT_GT(heights[1], 10) << "an unclosed fence shows its code";
    EXPECT_GT(heights[2], 12) << "an empty fenced block still draws its frame and gap";
    EXPECT_GT(heights[3], 10);
    EXPECT_EQ(heights[4], 0) << "an empty text draws nothing";
}

TEST(Markdown, AnItemOverTwoLinesAndATableWithItsRuleDrawAsOneBlockEach) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    // The indented line joins its item and the two wrap as one text, giving the height of a single
    // line; after a blank line it is a block of its own and takes more room.
    EXPECT_EQ(drawn_height(gui, "- one two\n  three four\n"), drawn_height(gui, "- one two three four\n"));
    EXPECT_LT(drawn_height(gui, "- one two\n  three four\n"), drawn_height(gui, "- one two\n\nthree four\n"));
    const float table = drawn_height(gui, "| a | b |\n|---|---|\n| `c` | d |\n");
    EXPECT_EQ(table, drawn_height(gui, "| a | b |\n| `c` | d |\n")) << "the rule row draws nothing";
    EXPECT_LT(table, drawn_height(gui, "| a | b |\n\n| `c` | d |\n")) << "one table, not two";
}

// Nesting indents an item, but never past the column, however many spaces lead the line.
TEST(Markdown, DeeplyNestedItemsStayInTheColumn) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    for (int spaces : {0, 8, 40, 400}) {
        // At two spaces a level, 400 spaces would be 200 levels; with no cap the indent would
        // leave the 400-point column and the words would have no room to wrap.
        const Drawn item = drawn(gui, std::string(size_t(spaces), ' ') + "- an item of a few words\n");
        EXPECT_EQ(item.past_right_edge, 0) << spaces << " spaces";
        EXPECT_LT(item.height, 100) << spaces << " spaces: the words still wrap to a few lines";
    }
}

TEST(Markdown, ListItemsGoOnOverIndentedLines) {
    struct Case {
        std::string line;
        bool continues;
    };
    // The line must be indented and, on its own, plain text: a nested item, a fence, a blank line
    // or a table row doesn't continue the item even when indented.
    const std::vector<Case> cases = {
        {"  the item's second line", true}, {"\tafter a tab", true},  {"not indented", false},
        {"  - a nested item", false},          {"  ```", false},         {"   ", false},
        {"  | a | b |", false},
    };
    for (const Case& c : cases) EXPECT_EQ(modui::markdown::continues_item(c.line), c.continues) << c.line;
}

TEST(Markdown, TableRowsSplitIntoTrimmedCells) {
    struct Case {
        std::string row;
        std::vector<std::string> cells;
    };
    // A row of dashes and colons gives no cells, which is why the rule under a header adds no
    // height when drawn. The C++ string "\\|" is a backslash and a bar, an escaped bar that stays
    // within its cell. The closing bar may be left out, and an empty cell between two bars is
    // kept.
    const std::vector<Case> cases = {
        {"| Not here | Write instead |", {"Not here", "Write instead"}},
        {"|---|---|", {}},
        {"| :-- | --: |", {}},
        {"| `a \\| b` | c", {"`a | b`", "c"}},
        {"| one |", {"one"}},
        {"| | empty first |", {"", "empty first"}},
    };
    for (const Case& c : cases) EXPECT_EQ(modui::markdown::table_cells(c.row), c.cells) << c.row;
}
