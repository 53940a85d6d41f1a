#include "ui/gui/fonts.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>

#include "ui/gui/incbin.h"
#include "ui/gui/sized_fonts.h"

MORVIC_INCBIN(morvic_font_emoji, MORVIC_FONT_EMOJI)
MORVIC_INCBIN(morvic_font_symbols2, MORVIC_FONT_SYMBOLS2)
MORVIC_INCBIN(morvic_font_math, MORVIC_FONT_MATH)
MORVIC_INCBIN(morvic_font_mono, MORVIC_FONT_MONO)
MORVIC_INCBIN(morvic_font_text, MORVIC_FONT_TEXT)
MORVIC_INCBIN(morvic_font_italic, MORVIC_FONT_ITALIC)
MORVIC_INCBIN(morvic_font_shapes, MORVIC_FONT_SHAPES)

namespace ui::gui {
namespace {

// Only the blocks the screens draw from are rasterised: all glyphs of the three fonts would
// make the atlas several times larger for characters nobody shows.
constexpr ImWchar kEmojiRanges[] = {0x2600, 0x27BF, 0x1F300, 0x1F64F, 0x1F680, 0x1F6FF, 0x1F900, 0x1F9FF, 0};
constexpr ImWchar kSymbolRanges[] = {0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x27BF, 0x2B00, 0x2BFF, 0};
constexpr ImWchar kMathRanges[] = {0x00D7, 0x00D7, 0x2200, 0x22FF, 0x27C0, 0x27FF, 0x2980, 0x2AFF, 0};
// Latin, Greek, Cyrillic, general punctuation (the ellipsis among them), arrows, box drawing,
// block elements and geometric shapes (the menus' triangles, bullets): what the app's own texts
// hold, in the code face too, which draws paths and the tests' marks.
constexpr ImWchar kMonoRanges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2000, 0x206F,
                                   0x2190, 0x21FF, 0x2500, 0x25FF, 0};

// The text faces: Latin, Greek, Cyrillic, general punctuation and the minus sign.
constexpr ImWchar kTextRanges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2000, 0x206F, 0x2212, 0x2212, 0};
// Shapes the texts draw that the text faces lack: arrows, block elements (the quote bar),
// geometric shapes (bullets, the play triangle), the card suits' hearts and the dingbats' ticks
// and crosses.
constexpr ImWchar kShapeRanges[] = {0x2190, 0x21FF, 0x2500, 0x25FF, 0x2660, 0x2667, 0x2713, 0x2716, 0};

constexpr float kMonospaceSize = 14.0f;     // code and the log box are measured at 14 points
constexpr float kTextSize = 15.0f;          // markdown's body size; headings scale it up
// The text face is rasterised again at these sizes, so that large text is drawn from glyphs
// of about its own size rather than scaled up from the body size.
constexpr float kLargerTextSizes[] = {24.0f, 45.0f};

std::span<const unsigned char> bytes(const unsigned char* begin, const unsigned char* end) {
    return {begin, static_cast<size_t>(end - begin)};
}

}  // namespace

const std::vector<FaceSpec>& font_faces() {
    static const std::vector<FaceSpec> faces = {
        {FontFace::Proportional, "NotoSans", bytes(morvic_font_text, morvic_font_text_end), kBodyTextSize},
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

std::vector<FontSource> face_sources(FontFace face) {
    std::vector<FontSource> sources;
    for (const FaceSpec& spec : font_faces()) {
        if (spec.face != face || spec.data.empty()) continue;
        const bool text = face != FontFace::Monospace;
        sources.push_back({spec.name, spec.data, text ? kTextRanges : kMonoRanges, false});
        if (text) sources.push_back({"DejaVuSans", bytes(morvic_font_shapes, morvic_font_shapes_end), kShapeRanges, false});
        for (const EmbeddedFont& font : embedded_fonts()) sources.push_back({font.name, font.data, font.ranges, true});
    }
    return sources;
}

ImFont* add_font(ImFontAtlas& atlas, const FontSource& source, float pixel_size, bool merge, const ImWchar* ranges) {
    ImFontConfig config;
    config.MergeMode = merge;
    config.FontDataOwnedByAtlas = false;
    if (source.fallback) {
        config.PixelSnapH = true;
        config.GlyphMinAdvanceX = pixel_size * 0.5f;
    }
    snprintf(config.Name, sizeof config.Name, "%.*s %g", static_cast<int>(source.name.size()), source.name.data(),
             pixel_size);
    return atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(source.data.data()), static_cast<int>(source.data.size()),
                                      pixel_size, &config, ranges ? ranges : source.ranges);
}

void add_gui_fonts(ImFontAtlas& atlas, float pixels_per_point) {
    for (const FaceSpec& face : font_faces()) {
        const float pixel_size = face.size * pixels_per_point;
        bool merge = false;
        for (const FontSource& source : face_sources(face.face)) add_font(atlas, source, pixel_size, std::exchange(merge, true));
    }
    // After the faces, so that each face keeps its index; without the fallbacks, which would
    // make the atlas several times larger for a few large symbols.
    const FontSource text = face_sources(FontFace::Text).front();
    for (float size : kLargerTextSizes) add_font(atlas, text, size * pixels_per_point, false);
}

ImageDelta atlas_image(ImFontAtlas& atlas) {
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    ImageDelta image{width, height, std::vector<std::uint8_t>(pixels, pixels + size_t(width) * height * 4),
                     TextureFilter::Linear, std::nullopt};
    // The atlas is white with coverage in alpha; the pipeline expects premultiplied colours.
    for (size_t i = 0; i < image.rgba.size(); i += 4)
        for (size_t c = 0; c < 3; ++c) image.rgba[i + c] = std::uint8_t(image.rgba[i + c] * image.rgba[i + 3] / 255);
    return image;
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

// Whether text of `size` points is drawn sharp from a font rasterised at `rasterised` points.
bool same_size(float size, float rasterised) { return std::abs(std::log(size / rasterised)) <= std::log(kSameSize); }

bool holds_all(const ImFont& font, const char* begin, const char* end) {
    for (const char* p = begin; p < end;) {
        unsigned int c = 0;
        const int bytes = ImTextCharFromUtf8(&c, p, end);
        p += bytes > 0 ? bytes : 1;
        if (c >= 0x20 && !font.FindGlyphNoFallback(ImWchar(c))) return false;
    }
    return true;
}

}  // namespace

ImFont* nearest_font(FontFace face, float size, const char* begin, const char* end) {
    ImFont* own = gui_font(face);
    if (face != FontFace::Text) return own;
    // The larger copies hold the face's own characters only, without the fallbacks.
    ImFont* near = text_font_near(size);
    return near != own && holds_all(*near, begin, end) ? near : own;
}

ImFont* font_for_size(FontFace face, float size, const char* begin, const char* end) {
    ImFont* own = gui_font(face);
    const auto& faces = font_faces();
    const auto spec = std::ranges::find(faces, face, &FaceSpec::face);
    if (!(size > 0) || (spec != faces.end() && same_size(size, spec->size))) return own;
    ImFont* near = nearest_font(face, size, begin, end);
    if (near != own && same_size(size, near->FontSize * ImGui::GetIO().FontGlobalScale)) return near;
    if (auto* sized = static_cast<SizedFonts*>(ImGui::GetIO().Fonts->UserData))
        if (ImFont* copy = sized->find(face, size, begin, end)) return copy;
    return near;
}

void add_text(ImDrawList& list, ImFont* font, float size, ImVec2 at, ImU32 color, const char* begin, const char* end) {
    const ImTextureID texture = font->ContainerAtlas->TexID;
    const bool other = texture != list._CmdHeader.TextureId;
    if (other) list.PushTextureID(texture);
    list.AddText(font, size, at, color, begin, end);
    if (other) list.PopTextureID();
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

}  // namespace ui::gui
