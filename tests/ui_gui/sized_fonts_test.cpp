// Fonts rasterised on demand at the sizes text is drawn at: what a frame asks for is built
// before a later frame, at that size in pixels, within bounds on how many sizes are kept, how
// often the atlas is built and which characters are asked for again.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"
#include "ui/gui/fonts.h"
#include "ui/gui/sized_fonts.h"

namespace {

using ui::gui::FontFace;
using ui::gui::SizedFonts;

class SizedFontFrames : public testing::Test {
protected:
    // One frame at `time` seconds that looks up `text` at every size; the fonts found.
    std::vector<ImFont*> frame(double time, FontFace face, const std::vector<float>& sizes,
                               const std::string& text = "Hi") {
        std::vector<ImFont*> found;
        last_ = gui_.run({800, 600, pixels_per_point_, time, {}}, [&] {
            for (float size : sizes) found.push_back(ui::gui::font_for_size(face, size, text.data(), text.data() + text.size()));
        });
        for (const auto& [id, image] : last_.textures.set)
            if (id != ui::gui::TextureId::managed(0) && !image.pos) ++sized_builds_;
        return found;
    }
    const SizedFonts& sized() const { return *static_cast<const SizedFonts*>(gui_.toolkit()->IO.Fonts->UserData); }

    ui::gui::GuiContext gui_{ui::components::gui_theme()};
    ui::gui::GuiFrameOutput last_;
    float pixels_per_point_ = 1;
    int sized_builds_ = 0;
};

}  // namespace

TEST_F(SizedFontFrames, ASizeAskedForIsRasterisedAtItsPixelsBeforeALaterFrame) {
    struct Case {
        FontFace face;
        float size;             // points
        float pixels_per_point;
        float font_pixels;      // the size of the font found once built: whole pixels
    };
    const std::vector<Case> cases = {
        {FontFace::Text, 109, 1, 109},         {FontFace::Monospace, 93.4f, 1, 93},
        {FontFace::Italic, 29.6f, 1, 30},         {FontFace::Text, 40, 2, 80},
        {FontFace::Monospace, 20, 1.5f, 30},   {FontFace::Text, 900, 1, 512},
        {FontFace::Monospace, 300, 2, 512},
    };
    double time = 0;
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.size) + " points at " + std::to_string(c.pixels_per_point);
        pixels_per_point_ = c.pixels_per_point;
        ImFont* asked = frame(time += 1, c.face, {c.size}).front();
        // Drawn scaled meanwhile, from a font of the main atlas.
        ASSERT_NE(asked, nullptr) << label;
        EXPECT_NE(asked->FontSize, c.font_pixels) << label;
        EXPECT_TRUE(last_.repaint_after) << label << ": no frame asked for to draw it sharp";
        ImFont* built = frame(time += 1, c.face, {c.size}).front();
        EXPECT_FLOAT_EQ(built->FontSize, c.font_pixels) << label;
        EXPECT_NE(built->FindGlyphNoFallback('H'), nullptr) << label;
        EXPECT_EQ(built->ContainerAtlas, &sized().atlas()) << label;
        EXPECT_FALSE(last_.repaint_after) << label;
    }
    // The face's own size and the text face's larger copies need none.
    pixels_per_point_ = 1;
    const std::size_t copies = sized().built_copies();
    const auto own = frame(time += 1, FontFace::Text, {15, 24, 45});
    EXPECT_EQ(own[0], ui::gui::gui_font(FontFace::Text));
    EXPECT_FLOAT_EQ(own[1]->FontSize, 24);
    EXPECT_FLOAT_EQ(own[2]->FontSize, 45);
    EXPECT_EQ(sized().built_copies(), copies);
    EXPECT_EQ(ui::gui::gui_font(FontFace::Monospace), frame(time += 1, FontFace::Monospace, {14}).front());
}

// Forty sizes in one frame keep sixteen, and a size changed every frame (an animation) builds
// the atlas at most ten times a second; characters no font has are not asked for again, while
// a symbol is taken from the fallbacks merged behind the face; the copies' atlas stays within
// its area.
TEST_F(SizedFontFrames, SizesBuildsAndCharactersAreBounded) {
    std::vector<float> forty;
    for (int i = 0; i < 40; ++i) forty.push_back(20.0f + 3.0f * float(i));
    frame(1, FontFace::Text, forty);
    frame(2, FontFace::Text, forty);
    EXPECT_EQ(sized().built_copies(), SizedFonts::kMaxCopies);

    const int builds_before = sized_builds_;
    double time = 3;
    for (int i = 0; i < 60; ++i) frame(time += 1.0 / 60, FontFace::Text, {100.0f + float(i)});
    EXPECT_LE(sized_builds_ - builds_before, 11);
    EXPECT_GE(sized_builds_ - builds_before, 9);
    EXPECT_LE(sized().built_copies(), SizedFonts::kMaxCopies);

    const std::string star = "\xe2\x98\x85";  // U+2605, in the emoji font only
    frame(time += 1, FontFace::Text, {70}, star);
    ImFont* with_star = frame(time += 1, FontFace::Text, {70}, star).front();
    EXPECT_FLOAT_EQ(with_star->FontSize, 70);
    EXPECT_NE(with_star->FindGlyphNoFallback(0x2605), nullptr);

    const std::string unknown = "A\xe4\xb8\x80";  // U+4E00, in none of the fonts
    frame(time += 1, FontFace::Text, {70}, unknown);
    frame(time += 1, FontFace::Text, {70}, unknown);
    const int builds = sized_builds_;
    for (int i = 0; i < 5; ++i) {
        ImFont* font = frame(time += 1, FontFace::Text, {70}, unknown).front();
        EXPECT_EQ(font->ContainerAtlas, gui_.toolkit()->IO.Fonts) << "drawn from the main atlas's fallback";
        EXPECT_FALSE(last_.repaint_after);
    }
    EXPECT_EQ(sized_builds_, builds);

    // The alphabet at 512 pixels would take more atlas than the copies may: it stays scaled, and
    // what does not fit is not asked for again and again.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int i = 0; i < 3; ++i) frame(time += 1, FontFace::Text, {512}, alphabet);
    const int before_alphabet = sized_builds_;
    ImFont* scaled = frame(time += 1, FontFace::Text, {512}, alphabet).front();
    EXPECT_EQ(scaled->ContainerAtlas, gui_.toolkit()->IO.Fonts);
    EXPECT_FALSE(last_.repaint_after);
    EXPECT_EQ(sized_builds_, before_alphabet);
    ImFontAtlas& atlas = const_cast<ImFontAtlas&>(sized().atlas());
    EXPECT_LE(double(atlas.TexWidth) * atlas.TexHeight, 2 * SizedFonts::kMaxArea);
}
