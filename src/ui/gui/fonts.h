#pragma once
// The fonts built into the executable: the faces screens pick by role, each with the symbol
// fallbacks merged behind it, in the order the toolkit registers them.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui/gui/textures.h"

namespace ui::gui {

// The points the widgets' text is drawn at, and the toolkit's small text style: the least size
// of any fixed text of the GUI.
inline constexpr float kBodyTextSize = 14.0f;
inline constexpr float kSmallTextSize = 13.0f;

struct EmbeddedFont {
    std::string_view name;
    std::span<const unsigned char> data;
    // The code point ranges taken from the font (pairs, zero-terminated, as the toolkit wants).
    const ImWchar* ranges;
};

// A face's role: the proportional face of widgets, code, and the text face with its italics for
// rich text (markdown, tiles). The widgets and the text are one typeface at different sizes.
enum class FontFace { Proportional, Monospace, Text, Italic };

struct FaceSpec {
    FontFace face;
    std::string_view name;
    std::span<const unsigned char> data;
    float size;                           // the points the face is rasterised for
};

// Every face in registration order: the atlas holds them at these indices.
const std::vector<FaceSpec>& font_faces();
const std::vector<EmbeddedFont>& embedded_fonts();

// One font a face's characters come from.
struct FontSource {
    std::string_view name;
    std::span<const unsigned char> data;
    const ImWchar* ranges;  // the characters taken from it
    bool fallback;          // a symbol font: advances snapped to pixels, at least half the size
};

// The fonts of a face that has font data, in the order a character is looked for in them: the
// face's own, then the fallbacks merged behind it.
std::vector<FontSource> face_sources(FontFace face);

// Adds (or, with `merge`, merges into the last font) `source` at `pixel_size`, taking the
// characters of `ranges` when given instead of the source's own.
ImFont* add_font(ImFontAtlas& atlas, const FontSource& source, float pixel_size, bool merge,
                 const ImWchar* ranges = nullptr);

// Builds every face with the fallbacks merged behind it, at `pixels_per_point`.
void add_gui_fonts(ImFontAtlas& atlas, float pixels_per_point);

// The atlas's pixels, white with coverage premultiplied, as the GUI pipeline takes them.
ImageDelta atlas_image(ImFontAtlas& atlas);

// The atlas font of a face in the running GUI frame.
ImFont* gui_font(FontFace face);

// The text face's font rasterised nearest to `size` points: the face's own, with its
// fallbacks, or one of its larger copies, which hold the face's own characters only.
ImFont* text_font_near(float size);

// The font of the main atlas to draw `face` with at `size` points, for the characters of the
// text: the text face's copy rasterised nearest the size when it holds them all, else the
// face's own, which text is measured with.
ImFont* nearest_font(FontFace face, float size, const char* begin, const char* end);

// The same from a font rasterised at `size`: the face's own or a larger copy when one was
// rasterised at it, else a copy made at it (sized_fonts.h) once one is built, else the
// nearest font, scaled.
ImFont* font_for_size(FontFace face, float size, const char* begin, const char* end);

// ImDrawList::AddText for a font of either atlas: the list draws from the font's atlas for it.
void add_text(ImDrawList& list, ImFont* font, float size, ImVec2 at, ImU32 color, const char* begin, const char* end);

// The toolkit's size of a face (its height from ascent to descent) that draws it `em` points
// to the em, as CSS font sizes are meant; a face without font data takes `em` itself.
float size_for_em(FontFace face, float em);

// A TrueType font's height from ascent to descent (its 'hhea' table) in ems (its 'head'
// table's units per em); nothing when either table is missing or cut short.
std::optional<float> ascent_descent_in_ems(std::span<const unsigned char> ttf);

}  // namespace ui::gui
