#pragma once
// Copies of the built-in faces rasterised on demand at the sizes text is drawn at, in an atlas
// of their own. Text drawn at a size no font was rasterised for asks for a copy at that size
// holding the characters it draws; the copy is built before a later frame begins (the toolkit
// forbids changing an atlas while a frame draws from it), and until then the text is drawn
// scaled from the nearest font. The GUI's main atlas takes about a third of a second to build;
// this one holds only the characters drawn at each size and builds in milliseconds. Like every
// font of the toolkit's, a copy is rasterised at a whole number of pixels: the nearest.
#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ui/gui/fonts.h"
#include "ui/gui/textures.h"

namespace ui::gui {

// Text within this ratio of a font's size is drawn from that font (as is text of the same
// whole number of pixels).
inline constexpr float kSameSize = 1.01f;

class SizedFonts {
public:
    // At most this many copies are kept; the one unused longest goes first.
    static constexpr std::size_t kMaxCopies = 16;
    // The characters one copy takes at most, so that long text at a large size cannot grow the
    // atlas without bound; text with more is drawn scaled.
    static constexpr std::size_t kMaxCharacters = 256;
    // The atlas area the copies' glyphs may take, estimated as they are asked for: what does
    // not fit is drawn scaled.
    static constexpr double kMaxArea = 2048.0 * 2048.0;
    // Pixel sizes rasterised: smaller text is drawn scaled down from the face's own font, and
    // larger text scaled up from a copy at the largest size.
    static constexpr float kMinPixels = 4, kMaxPixels = 512;
    // The least time between two builds, so that text whose size changes every frame (an
    // animation) rebuilds the atlas a few times a second, not every frame.
    static constexpr double kBuildInterval = 0.1;

    SizedFonts();
    ~SizedFonts();
    SizedFonts(const SizedFonts&) = delete;
    SizedFonts& operator=(const SizedFonts&) = delete;

    // The copy of `face` rasterised at `size` points (at most kMaxPixels) holding every
    // character of the text, or null: that size or those characters are then asked for, unless
    // none of the face's fonts has one of them.
    ImFont* find(FontFace face, float size, const char* begin, const char* end);

    // Before a frame: builds the atlas again when copies were asked for (at most once every
    // kBuildInterval seconds of frame time) or the pixels per point changed; its pixels,
    // premultiplied, for the GUI texture `texture` when it did.
    std::optional<ImageDelta> prepare(float pixels_per_point, double now, ImTextureID texture);
    // After a frame: the seconds until a build of what was asked for may run; none when
    // nothing is asked for.
    std::optional<double> build_wait(double now) const;

    const ImFontAtlas& atlas() const { return *atlas_; }
    // The copies the atlas holds.
    std::size_t built_copies() const;

private:
    struct Copy {
        FontFace face;
        float size;                       // points
        std::vector<ImWchar> characters;  // sorted: asked for, built or not
        std::vector<ImWchar> absent;      // sorted: asked for and in none of the face's fonts
        ImFont* font = nullptr;           // null until built
        std::uint64_t last_used = 0;
    };
    void build(float pixels_per_point);

    std::unique_ptr<ImFontAtlas> atlas_;
    std::vector<Copy> copies_;
    // The glyph ranges of each copy's sources, alive while the atlas holds fonts made from them.
    std::vector<std::vector<ImWchar>> ranges_;
    double area_ = 0;  // the estimated area of every copy's characters
    float pixels_per_point_ = 0;
    double last_build_ = 0;
    bool built_once_ = false;
    bool asked_ = false;
    std::uint64_t uses_ = 0;
};

}  // namespace ui::gui
