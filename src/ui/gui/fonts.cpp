#include "ui/gui/fonts.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "ui/gui/incbin.h"

MORVIC_INCBIN(morvic_font_emoji, MORVIC_FONT_EMOJI)
MORVIC_INCBIN(morvic_font_symbols2, MORVIC_FONT_SYMBOLS2)
MORVIC_INCBIN(morvic_font_math, MORVIC_FONT_MATH)
MORVIC_INCBIN(morvic_font_mono, MORVIC_FONT_MONO)
MORVIC_INCBIN(morvic_font_text, MORVIC_FONT_TEXT)
MORVIC_INCBIN(morvic_font_italic, MORVIC_FONT_ITALIC)
MORVIC_INCBIN(morvic_font_shapes, MORVIC_FONT_SHAPES)

namespace ui {
namespace {

// Only the blocks the screens draw from are rasterised: all glyphs of the three fonts would
// make the atlas several times larger for characters nobody shows.
constexpr ImWchar kEmojiRanges[] = {0x2600, 0x27BF, 0x1F300, 0x1F64F, 0x1F680, 0x1F6FF, 0x1F900, 0x1F9FF, 0};
constexpr ImWchar kSymbolRanges[] = {0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x27BF, 0x2B00, 0x2BFF, 0};
constexpr ImWchar kMathRanges[] = {0x00D7, 0x00D7, 0x2200, 0x22FF, 0x27C0, 0x27FF, 0x2980, 0x2AFF, 0};
// Latin, Greek, Cyrillic, general punctuation (the ellipsis among them) and box drawing.
constexpr ImWchar kMonoRanges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2000, 0x206F, 0x2500, 0x259F, 0};

// The text faces: Latin, Greek, Cyrillic, general punctuation and the minus sign.
constexpr ImWchar kTextRanges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2000, 0x206F, 0x2212, 0x2212, 0};
// Shapes rich text draws that the text faces lack: arrows, block elements (the quote bar),
// geometric shapes (bullets, the play triangle) and the card suits' hearts.
constexpr ImWchar kShapeRanges[] = {0x2190, 0x21FF, 0x2500, 0x25FF, 0x2660, 0x2667, 0};

constexpr float kProportionalSize = 13.0f;  // the toolkit's own font is drawn at 13 points
constexpr float kMonospaceSize = 14.0f;     // code and the log box are measured at 14 points
constexpr float kTextSize = 15.0f;          // markdown's body size; headings scale it up
// The text face is rasterised again at these sizes, so that large text is drawn from glyphs
// of about its own size rather than scaled up from the body size.
constexpr float kLargerTextSizes[] = {24.0f, 45.0f};

std::span<const unsigned char> bytes(const unsigned char* begin, const unsigned char* end) {
    return {begin, static_cast<size_t>(end - begin)};
}

void merge_fallbacks(ImFontAtlas& atlas, float pixel_size) {
    for (const EmbeddedFont& font : embedded_fonts()) {
        ImFontConfig config;
        config.MergeMode = true;
        config.FontDataOwnedByAtlas = false;
        config.PixelSnapH = true;
        config.GlyphMinAdvanceX = pixel_size * 0.5f;
        snprintf(config.Name, sizeof config.Name, "%.*s", static_cast<int>(font.name.size()), font.name.data());
        atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(font.data.data()), static_cast<int>(font.data.size()),
                                   pixel_size, &config, font.ranges);
    }
}

}  // namespace

const std::vector<FaceSpec>& font_faces() {
    static const std::vector<FaceSpec> faces = {
        {FontFace::Proportional, "ProggyClean", {}, kProportionalSize},
        {FontFace::Monospace, "DejaVuSansMono", bytes(morvic_font_mono, morvic_font_mono_end), kMonospaceSize},
        {FontFace::Text, "NotoSans", bytes(morvic_font_text, morvic_font_text_end), kTextSize},
        {FontFace::Italic, "NotoSansItalic", bytes(morvic_font_italic, morvic_font_italic_end), kTextSize},
    };
    return faces;
}

const std::vector<EmbeddedFont>& embedded_fonts() {
    static const std::vector<EmbeddedFont> fonts = {
        {"NotoEmoji", bytes(morvic_font_emoji, morvic_font_emoji_end), kEmojiRanges},
        {"NotoSansSymbols2", bytes(morvic_font_symbols2, morvic_font_symbols2_end), kSymbolRanges},
        {"NotoSansMath", bytes(morvic_font_math, morvic_font_math_end), kMathRanges},
    };
    return fonts;
}

void add_gui_fonts(ImFontAtlas& atlas, float pixels_per_point) {
    for (const FaceSpec& face : font_faces()) {
        const float pixel_size = face.size * pixels_per_point;
        ImFontConfig config;
        config.SizePixels = pixel_size;
        if (face.data.empty()) {
            atlas.AddFontDefault(&config);
        } else {
            config.FontDataOwnedByAtlas = false;
            snprintf(config.Name, sizeof config.Name, "%.*s", static_cast<int>(face.name.size()), face.name.data());
            const bool text = face.face == FontFace::Text || face.face == FontFace::Italic;
            atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(face.data.data()), static_cast<int>(face.data.size()),
                                       pixel_size, &config, text ? kTextRanges : kMonoRanges);
            if (text) {
                ImFontConfig shapes;
                shapes.MergeMode = true;
                shapes.FontDataOwnedByAtlas = false;
                snprintf(shapes.Name, sizeof shapes.Name, "DejaVuSans");
                atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(morvic_font_shapes),
                                           static_cast<int>(morvic_font_shapes_end - morvic_font_shapes), pixel_size,
                                           &shapes, kShapeRanges);
            }
        }
        merge_fallbacks(atlas, pixel_size);
    }
    // After the faces, so that each face keeps its index; without the fallbacks, which would
    // make the atlas several times larger for a few large symbols.
    const FaceSpec& text = font_faces()[2];
    for (float size : kLargerTextSizes) {
        ImFontConfig config;
        config.FontDataOwnedByAtlas = false;
        snprintf(config.Name, sizeof config.Name, "%.*s %g", static_cast<int>(text.name.size()), text.name.data(), size);
        atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(text.data.data()), static_cast<int>(text.data.size()),
                                   size * pixels_per_point, &config, kTextRanges);
    }
}

ImFont* text_font_near(float size) {
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    ImFont* best = gui_font(FontFace::Text);
    if (!(size > 0)) return best;
    // The nearest by ratio: scaling up 1.5 times blurs as much as scaling down 1.5 times thins.
    float best_distance = std::abs(std::log(size / kTextSize));
    for (std::size_t i = 0; i < std::size(kLargerTextSizes); ++i) {
        const int index = int(font_faces().size() + i);
        const float distance = std::abs(std::log(size / kLargerTextSizes[i]));
        if (index < atlas.Fonts.Size && distance < best_distance) best = atlas.Fonts[index], best_distance = distance;
    }
    return best;
}

namespace {

std::uint32_t read_u32(std::span<const unsigned char> b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}
std::uint16_t read_u16(std::span<const unsigned char> b, std::size_t at) {
    return std::uint16_t(b[at] << 8 | b[at + 1]);
}

// The bytes of the table `tag`, or an empty span.
std::span<const unsigned char> font_table(std::span<const unsigned char> ttf, std::string_view tag) {
    if (ttf.size() < 12) return {};
    const std::size_t tables = read_u16(ttf, 4);
    for (std::size_t i = 0; i < tables && 12 + 16 * (i + 1) <= ttf.size(); ++i) {
        const std::size_t record = 12 + 16 * i;
        if (std::string_view(reinterpret_cast<const char*>(&ttf[record]), 4) != tag) continue;
        const std::size_t offset = read_u32(ttf, record + 8), length = read_u32(ttf, record + 12);
        if (offset > ttf.size() || length > ttf.size() - offset) return {};
        return ttf.subspan(offset, length);
    }
    return {};
}

}  // namespace

std::optional<float> ascent_descent_in_ems(std::span<const unsigned char> ttf) {
    const auto head = font_table(ttf, "head"), hhea = font_table(ttf, "hhea");
    if (head.size() < 20 || hhea.size() < 8) return std::nullopt;
    const float units_per_em = read_u16(head, 18);
    const float ascent = std::int16_t(read_u16(hhea, 4)), descent = std::int16_t(read_u16(hhea, 6));
    if (!(units_per_em > 0) || !(ascent - descent > 0)) return std::nullopt;
    return (ascent - descent) / units_per_em;
}

float size_for_em(FontFace face, float em) {
    // The toolkit sizes a face by its ascent-to-descent height, the same for every size.
    static const std::vector<float> ratios = [] {
        std::vector<float> out;
        for (const FaceSpec& spec : font_faces()) out.push_back(ascent_descent_in_ems(spec.data).value_or(1.0f));
        return out;
    }();
    const auto& faces = font_faces();
    for (std::size_t i = 0; i < faces.size(); ++i)
        if (faces[i].face == face) return em * ratios[i];
    return em;
}

ImFont* gui_font(FontFace face) {
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    const auto& faces = font_faces();
    for (size_t i = 0; i < faces.size() && int(i) < atlas.Fonts.Size; ++i)
        if (faces[i].face == face) return atlas.Fonts[int(i)];
    return ImGui::GetFont();
}

}  // namespace ui
