// The cut of a long markdown text into the pieces that are drawn only in view.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "modui/long_markdown.h"

namespace {

using modui::markdown::LongText;

// Prose, fences of every size (one longer than a piece may be) and one line longer than that.
std::string long_text() {
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += "A paragraph of the answer, number " + std::to_string(i) + ", with `code`.\n\n";
        if (i % 50 == 7) {
            text += "```rune\n";
            for (int j = 0; j < (i == 57 ? 4000 : 5); ++j) text += "let x = " + std::to_string(j) + ";\n";
            text += "```\n\n";
        }
    }
    return text + std::string(40000, 'z') + "\nthe end\n";
}

// Whether `at` lies inside a fence, by counting the fence lines before it.
bool inside_fence(std::string_view text, std::size_t at) {
    bool fence = false;
    for (std::size_t line = 0; line < at;) {
        const std::size_t end = std::min(text.find('\n', line), at);
        if (text.substr(line, end - line).starts_with("```")) fence = !fence;
        line = end + 1;
    }
    return fence;
}

void expect_cut_of(const LongText& cut, std::string_view text) {
    ASSERT_FALSE(cut.pieces.empty());
    std::size_t at = 0;
    for (const modui::markdown::Piece& piece : cut.pieces) {
        ASSERT_EQ(piece.start, at) << "the pieces follow each other";
        EXPECT_GT(piece.length, 0u);
        EXPECT_LE(piece.length, std::size_t{16384});
        EXPECT_EQ(piece.fence, inside_fence(text, piece.start)) << piece.start;
        at += piece.length;
    }
    EXPECT_EQ(at, text.size()) << "the pieces cover the text";
    EXPECT_EQ(cut.fence_at_end, inside_fence(text, text.size()));
}

}  // namespace

TEST(LongMarkdown, PiecesCoverTheTextAndKnowTheirFences) {
    const std::string text = long_text();
    LongText cut;
    EXPECT_TRUE(modui::markdown::cut_long_text(cut, text));
    expect_cut_of(cut, text);
    EXPECT_FALSE(modui::markdown::cut_long_text(cut, text)) << "the same text is not cut again";
}

TEST(LongMarkdown, ATextThatGrowsIsCutAsIfWhole) {
    const std::string text = long_text();
    LongText whole;
    modui::markdown::cut_long_text(whole, text);
    // Cut ends inside a paragraph, inside the long fence and inside the long line.
    for (const std::size_t first : {text.size() / 3, text.find("let x = 2000"), text.size() - 20000}) {
        LongText grown;
        modui::markdown::cut_long_text(grown, std::string_view(text).substr(0, first));
        ASSERT_TRUE(modui::markdown::cut_long_text(grown, text));
        expect_cut_of(grown, text);
        ASSERT_EQ(grown.pieces.size(), whole.pieces.size()) << first;
        for (std::size_t i = 0; i < whole.pieces.size(); ++i)
            EXPECT_EQ(grown.pieces[i].start, whole.pieces[i].start) << first << " piece " << i;
    }
    // Another text of another start is cut afresh.
    LongText other;
    modui::markdown::cut_long_text(other, text);
    const std::string changed = "```\n" + text;
    ASSERT_TRUE(modui::markdown::cut_long_text(other, changed));
    expect_cut_of(other, changed);
}
