#pragma once
// The fonts built into the executable: the faces screens pick by role, each with the symbol
// fallbacks merged behind it, in the order the toolkit registers them.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace ui {

struct EmbeddedFont {
    std::string_view name;
    std::span<const unsigned char> data;
    // The code point ranges taken from the font (pairs, zero-terminated, as the toolkit wants).
    const ImWchar* ranges;
};

// A face's role. The toolkit's own font is the proportional face of widgets; the others are
// built in: code, and the text face with its italics for rich text (markdown, tiles).
enum class FontFace { Proportional, Monospace, Text, Italic };

struct FaceSpec {
    FontFace face;
    std::string_view name;
    std::span<const unsigned char> data;  // empty: the toolkit's own font
    float size;                           // the points the face is rasterised for
};

// Every face in registration order: the atlas holds them at these indices.
const std::vector<FaceSpec>& font_faces();
const std::vector<EmbeddedFont>& embedded_fonts();

// Builds every face with the fallbacks merged behind it, at `pixels_per_point`.
void add_gui_fonts(ImFontAtlas& atlas, float pixels_per_point);

// The atlas font of a face in the running GUI frame.
ImFont* gui_font(FontFace face);

// The text face's font rasterised nearest to `size` points: the face's own, with its
// fallbacks, or one of its larger copies, which hold the face's own characters only.
ImFont* text_font_near(float size);

// The toolkit's size of a face (its height from ascent to descent) that draws it `em` points
// to the em, as CSS font sizes are meant; a face without font data takes `em` itself.
float size_for_em(FontFace face, float em);

// A TrueType font's height from ascent to descent (its 'hhea' table) in ems (its 'head'
// table's units per em); nothing when either table is missing or cut short.
std::optional<float> ascent_descent_in_ems(std::span<const unsigned char> ttf);

}  // namespace ui
