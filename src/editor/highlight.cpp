/*
 * Colours source text for display by cutting it into tokens and giving each a palette colour. The
 * scan asks token_at for the end and class of the token at the current position, then continues
 * from that end, so no state passes from one token to the next. Since the code view asks for its
 * layout every frame, cached_layout hashes the inputs and rescans when the hash differs from the
 * stored one. code_layouter wraps that cache in the callback a text field takes.
 */
#include "editor/highlight.h"

#include <array>
#include <cmath>
#include <bit>
#include <cstring>
#include <span>
#include <string_view>

#include "base/text.h"
#include "editor/code_layouter.h"
#include "ui/gui/char_index.h"

namespace editor::highlight {
namespace {

using ui::gui::Color32;

// The order is the index into both palettes, so a new or moved class needs the same change in
// kLight and kDark.
enum class Class : std::uint8_t { Text, Keyword, String, Number, Comment, Call, Preprocessor };

// Takes 0xRRGGBB; each cast keeps the low byte, so 0xA31515 becomes 163, 21, 21, fully opaque.
constexpr Color32 rgb(std::uint32_t hex) {
    return {std::uint8_t(hex >> 16), std::uint8_t(hex >> 8), std::uint8_t(hex), 255};
}

// Indexed by Class.
constexpr std::array<Color32, 7> kLight = {rgb(0x1E1E1E), rgb(0xA01E96), rgb(0xA31515), rgb(0x098658),
                                           rgb(0x008000), rgb(0x795E26), rgb(0x0000C8)};
constexpr std::array<Color32, 7> kDark = {rgb(0xD4D4D4), rgb(0xC586C0), rgb(0xCE9178), rgb(0xB5CEA8),
                                          rgb(0x6A9955), rgb(0xDCDCAA), rgb(0x569CD6)};

constexpr std::string_view kScriptKeywords[] = {
    "pub", "fn", "let", "mut", "if", "else", "match", "for", "in", "while", "loop", "break", "continue",
    "return", "struct", "enum", "impl", "use", "mod", "const", "self", "Self", "true", "false", "None",
    "Some", "Ok", "Err", "async", "await", "yield", "is", "not"};
constexpr std::string_view kGlslKeywords[] = {
    "void", "float", "int", "uint", "bool", "vec2", "vec3", "vec4", "ivec2", "ivec3", "ivec4", "mat3", "mat4",
    "sampler2D", "in", "out", "inout", "uniform", "layout", "location", "const", "if", "else", "for", "while",
    "return", "discard", "struct", "true", "false", "flat", "smooth", "highp", "mediump", "lowp", "precision",
    "break", "continue"};

// These tests cover ASCII alone and ignore the locale, so the bytes of a multi-byte character
// match none of them.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident(char c) { return is_ascii_letter(c) || is_digit(c) || c == '_'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool is_keyword(std::string_view word, Language language) {
    for (std::string_view k : language == Language::Glsl ? std::span<const std::string_view>(kGlslKeywords)
                                                          : std::span<const std::string_view>(kScriptKeywords))
        if (k == word) return true;
    return false;
}

// The line feed is left out of the range, so a line comment ends before it and the next token
// starts on it.
std::size_t line_end(std::string_view text, std::size_t from) {
    const void* hit = std::memchr(text.data() + from, '\n', text.size() - from);
    return hit ? std::size_t(static_cast<const char*>(hit) - text.data()) : text.size();
}

// The first rule that applies at `pos`: the token's end and class.
std::pair<std::size_t, Class> token_at(std::string_view text, std::size_t pos, Language language) {
    const char c = text[pos];
    // The zero keeps the two-character tests from reading past the text when `pos` is its last
    // byte.
    const char next = pos + 1 < text.size() ? text[pos + 1] : '\0';
    if (c == '/' && next == '/') return {line_end(text, pos), Class::Comment};
    if (c == '/' && next == '*') {
        const std::size_t close = text.find("*/", pos + 2);
        return {close == std::string_view::npos ? text.size() : close + 2, Class::Comment};
    }
    if (c == '#') return language == Language::Glsl ? std::pair{line_end(text, pos), Class::Preprocessor}
                                                    : std::pair{pos + 1, Class::Text};
    if (c == '"') {
        std::size_t i = pos + 1;
        while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
        // A backslash skips two bytes, so an escaped quote doesn't end the string. When the text
        // ends in a backslash, that skip passes the end: for a quote and a backslash, `i` goes
        // from 1 to 3, and the minimum brings the end back to 2.
        return {std::min(i + 1, text.size()), Class::String};
    }
    if (is_digit(c)) {
        std::size_t i = pos + 1;
        while (i < text.size() && (is_ident(text[i]) || text[i] == '.')) ++i;
        // Letters, underscores and dots count as part of the number, so "0xFF", "1.5f" and "0..10"
        // are one token each, while "1e-3" splits at the minus sign.
        return {i, Class::Number};
    }
    if (!is_ascii_letter(c) && c != '_') return {pos + 1, Class::Text};
    std::size_t end = pos + 1;
    while (end < text.size() && is_ident(text[end])) ++end;
    // Keywords are tested before calls, so "if (" keeps the keyword colour.
    if (is_keyword(text.substr(pos, end - pos), language)) return {end, Class::Keyword};
    // White space is skipped just to look ahead, so "foo (x)" counts as a call while the token
    // still ends after "foo".
    std::size_t after = end;
    while (after < text.size() && is_space(text[after])) ++after;
    const std::string_view rest = text.substr(after);
    const bool call = rest.starts_with('(') || rest.starts_with('!') || rest.starts_with("::");
    return {end, call ? Class::Call : Class::Text};
}

ui::gui::TextFormat format_of(const CodeFont& font, Color32 color) {
    ui::gui::TextFormat f;
    f.face = font.face;
    f.size = font.size;
    f.color = color;
    return f;
}

// 64-bit multiply-mix over 8-byte words: well mixed, and fast enough to key a megabyte every frame.
struct Hasher {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    void mix(std::uint64_t v) {
        h ^= v;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    // Two lanes take 16 bytes per step and are then folded into `h`. The remaining bytes, at most
    // 15, are mixed one by one: 40 bytes make two steps and 8 single mixes.
    void bytes(std::string_view s) {
        std::size_t i = 0;
        // Both lanes start from the current state, so whatever was mixed in earlier affects the
        // result.
        std::uint64_t a = h, b = ~h;
        for (; i + 16 <= s.size(); i += 16) {
            std::uint64_t w0, w1;
            // memcpy reads the words without requiring the text to be aligned.
            std::memcpy(&w0, s.data() + i, 8);
            std::memcpy(&w1, s.data() + i + 8, 8);
            a = std::rotl((a ^ w0) * 0x94D049BB133111EBull, 29);
            b = std::rotl((b ^ w1) * 0xBF58476D1CE4E5B9ull, 31);
        }
        mix(a);
        mix(b);
        for (; i < s.size(); ++i) mix(static_cast<unsigned char>(s[i]));
        mix(s.size());
    }
};

}  // namespace

// job -> sections covering the text without gaps, one per token, each ended on a character boundary
ui::gui::LayoutJob highlight(std::string_view text, Language language, const CodeFont& font, bool dark) {
    const auto& palette = dark ? kDark : kLight;
    ui::gui::LayoutJob job;
    job.text = std::string(text);
    // Plain text gets one section even when empty, whereas the scan below yields no section for
    // empty text.
    if (language == Language::Plain) {
        job.sections.push_back({0, text.size(), format_of(font, palette[0])});
        return job;
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto [end, cls] = token_at(text, pos, language);
        // A token must move `pos` forward or the loop would never end. The next step takes in the
        // rest of a multi-byte character: a two-byte letter comes back from token_at as one byte
        // and is widened to two.
        end = std::max(end, pos + 1);
        while (end < text.size() && base::is_utf8_continuation(text[end])) ++end;
        const Color32 color = palette[std::size_t(cls)];
        // Neighbouring tokens of one colour share a section: fewer pieces to lay out and paint.
        if (!job.sections.empty() && job.sections.back().format.color == color)
            job.sections.back().end = end;
        else
            job.sections.push_back({pos, end, format_of(font, color)});
        pos = end;
    }
    return job;
}

std::shared_ptr<const ui::gui::LayoutJob> cached_layout(LayoutCache& cache, std::string_view text, Language language,
                                                        const CodeFont& font, bool dark) {
    Hasher hasher;
    hasher.bytes(text);
    hasher.mix(std::uint64_t(language));
    hasher.mix(dark ? 1 : 0);
    // The float's exact bits go into the key, so sizes 13 and 13.5 differ, which a conversion to
    // an integer would lose.
    hasher.mix(std::bit_cast<std::uint32_t>(font.size));
    // The null test covers the first call, when the stored key means nothing yet.
    if (!cache.job || cache.key != hasher.h) {
        // A new job replaces the pointer rather than changing the old job, so callers still
        // holding the old one keep it intact.
        cache.job = std::make_shared<const ui::gui::LayoutJob>(highlight(text, language, font, dark));
        cache.key = hasher.h;
    }
    return cache.job;
}

// Tags must match exactly, case included: "GLSL" is plain.
Language language_of_tag(std::string_view tag) {
    if (tag == "rn" || tag == "rune" || tag == "rust") return Language::Script;
    if (tag == "glsl" || tag == "vert" || tag == "frag") return Language::Glsl;
    return Language::Plain;
}

ui::gui::LayoutJob highlight_by_language(std::string_view text, std::string_view tag, ui::gui::TextFace face,
                                         float size, bool dark) {
    return highlight(text, language_of_tag(tag), CodeFont{face, size}, dark);
}

ui::gui::TextLayouter code_layouter(LayoutCache& cache, Language language, bool dark, bool wrap) {
    // The cache is captured by reference and must outlive the returned layouter. An infinite width
    // means lines are never wrapped, and the empty braces select CodeFont's default face and size.
    return [&cache, language, dark, wrap](std::string_view text, float wrap_width) {
        return ui::gui::TextEditLayout{cached_layout(cache, text, language, {}, dark), wrap ? wrap_width : INFINITY};
    };
}

}  // namespace editor::highlight
