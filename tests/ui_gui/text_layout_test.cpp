/*
 * Lays out text jobs in a live GUI frame and checks the galleys that come back: which rows and
 * pieces there are, how wide and high they are and where they lie. Each test makes its own context
 * and does its work through `in_frame`, since the fonts exist only there. Several cases copy an
 * earlier job and change its width, row limit or text, so a change to an early job reaches the
 * later ones.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"
#include "ui/gui/fonts.h"
#include "ui/gui/text_layout.h"

using namespace ui::gui;
using ui::gui::LayoutJob;
using ui::gui::TextFace;

namespace {

// Runs `body` inside a frame, where the fonts exist.
void in_frame(GuiContext& gui, const std::function<void()>& body) { gui.run({800, 600, 1, 0, {}}, body); }

}  // namespace

TEST(TextLayout, TheTextFacesHoldTheShapesRichTextDraws) {
    GuiContext gui{ui::components::gui_theme()};
    in_frame(gui, [] {
        for (FontFace face : {FontFace::Text, FontFace::Italic})
            for (char32_t c : {U'\u258E', U'\u2022', U'\u25E6', U'\u2212', U'\u2661', U'\u2665', U'\u25B6', U'\u22EF',
                               U'\u2026', U'\u00D7', U'a', U'\u00E9'})
                EXPECT_NE(gui_font(face)->FindGlyphNoFallback(ImWchar(c)), nullptr)
                    << "U+" << std::hex << unsigned(c) << " in face " << int(face);
    });
}

TEST(TextLayout, WrapsAtWordsAndElidesAtTheRowLimit) {
    GuiContext gui{ui::components::gui_theme()};
    in_frame(gui, [] {
        LayoutJob one;
        one.append("alpha beta gamma delta", {TextFace::Proportional, 15, 20, {255, 255, 255, 255}, {}, 0, {}});
        const ui::gui::Galley wide = ui::gui::layout(one);
        ASSERT_EQ(wide.rows.size(), 1u);
        EXPECT_EQ(wide.height, 20) << "the row takes its line height";

        LayoutJob narrow = one;
        narrow.wrap_width = wide.width / 2;
        const ui::gui::Galley wrapped = ui::gui::layout(narrow);
        EXPECT_GE(wrapped.rows.size(), 2u);
        for (const ui::gui::Galley::Row& row : wrapped.rows) EXPECT_LE(row.width, narrow.wrap_width + 6) << "a trailing blank at most";
        EXPECT_EQ(wrapped.height, 20.0f * float(wrapped.rows.size()));
        for (const ui::gui::Galley::Piece& p : wrapped.pieces) {
            const std::string_view word(narrow.text.data() + p.begin, p.end - p.begin);
            // Only a piece at x 0 starts a row; a blank in front there would mean that the break
            // left it on the wrong side.
            EXPECT_TRUE(p.x > 0 || word.front() != ' ') << "rows start at a word";
        }

        LayoutJob limited = narrow;
        limited.max_rows = 1;
        const ui::gui::Galley cut = ui::gui::layout(limited);
        ASSERT_EQ(cut.rows.size(), 1u);
        EXPECT_TRUE(cut.elided);
        ASSERT_FALSE(cut.pieces.empty());
        EXPECT_TRUE(cut.pieces.back().is_overflow) << "the last row ends in the overflow character";
        EXPECT_LE(cut.width, limited.wrap_width + 0.01f);

        // A word wider than the row is broken between characters; mixed sizes share a row.
        LayoutJob word;
        word.append("abcdefghijklmnopqrstuvwxyz", {TextFace::Monospace, 14, 0, {255, 255, 255, 255}, {}, 0, {}});
        word.wrap_width = 60;
        const ui::gui::Galley broken = ui::gui::layout(word);
        EXPECT_GT(broken.rows.size(), 2u);
        for (const ui::gui::Galley::Row& row : broken.rows) EXPECT_LE(row.width, 60.01f);
        // Each row but the last takes as many characters as fit, and together they hold the word.
        const float advance = broken.rows.front().width / float(broken.rows.front().end - broken.rows.front().begin);
        for (std::size_t i = 0; i + 1 < broken.rows.size(); ++i) {
            EXPECT_EQ(broken.rows[i].end - broken.rows[i].begin, std::size_t(60 / advance)) << i;
            EXPECT_EQ(broken.rows[i].end, broken.rows[i + 1].begin);
        }
        EXPECT_EQ(broken.rows.back().end, word.text.size());
        // A word exactly as wide as the row stays whole.
        LayoutJob exact = word;
        // The wrap width is the measured width of the same five letters, so a rounding error in
        // the comparison would show as a second row. The copied section still ends at 26 and has
        // to be cut to 5 to match the new text.
        exact.wrap_width = ui::gui::layout(LayoutJob{"abcde", {{0, 5, word.sections[0].format}}}).width;
        exact.text = "abcde";
        exact.sections[0].end = 5;
        EXPECT_EQ(ui::gui::layout(exact).rows.size(), 1u);

        LayoutJob mixed;
        mixed.append("big ", {TextFace::Proportional, 21, 30, {255, 255, 255, 255}, {}, 0, {}});
        mixed.append("small", {TextFace::Italic, 13, 19, {255, 255, 255, 255}, {}, 0, {}});
        const ui::gui::Galley row = ui::gui::layout(mixed);
        ASSERT_EQ(row.rows.size(), 1u);
        EXPECT_EQ(row.height, 30) << "the tallest line height";
        ASSERT_EQ(row.pieces.size(), 2u);
        // The 13 is the small piece's font size, not its line height of 19: (30 - 13) / 2 = 8.5.
        EXPECT_EQ(row.pieces[1].y, (30 - 13) / 2.0f) << "each piece centred in the row";
        EXPECT_NEAR(row.pieces[1].x, row.pieces[0].width, 0.01);
    });
}
