/*
 * Turns the text of a format macro into a list of pieces, literal runs and placeholders in source
 * order. The text is decoded to code points once, so a fill or other character outside ASCII
 * counts as one position; literals and argument names are encoded back to UTF-8.
 * parse_format_string cuts out each placeholder and hands the part after its colon to parse_spec.
 * The first problem ends the parse with a message and no pieces.
 */
#include "rune/compiler/format_string.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/result.h"

namespace rune::compiler {
namespace {

bool is_align(char32_t c) { return c == '<' || c == '^' || c == '>'; }

FormatSpec::Align align_of(char32_t c) {
    return c == '<' ? FormatSpec::Align::Left : c == '^' ? FormatSpec::Align::Center : FormatSpec::Align::Right;
}

// The lead byte gives the sequence length n and the top bits, and each further byte adds six bits:
// 0xC3 0xA9 has n = 2 and becomes (0x03 << 6) | 0x29 = 0xE9. The input is taken to be UTF-8; the
// test on i + k stops a sequence cut short at the end from reading past it.
std::u32string decode(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

// The reverse of decode for one code point, with the length chosen by range: 0x2026 is below
// 0x10000 and becomes the three bytes 0xE2 0x80 0xA6.
std::string encode(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Each part is optional but the order is fixed: fill and alignment, sign, `#`, `0`, width,
// precision, type. `*^+#08.3?` gives fill `*`, Center, plus, alternate, zero, width 8, precision 3
// and Debug. An empty spec yields no FormatSpec, so `{x:}` means the same as `{x}`.
std::expected<std::optional<FormatSpec>, std::string> parse_spec(const std::u32string& s) {
    if (s.empty()) return std::nullopt;
    FormatSpec spec;
    size_t i = 0;
    // The second character is tested first, so an alignment sign can itself be the fill: `<^`
    // centres with `<`, while a lone `<` aligns left.
    if (s.size() >= 2 && is_align(s[1])) {
        spec.fill = s[0];
        spec.align = align_of(s[1]);
        i = 2;
    } else if (is_align(s[0])) {
        spec.align = align_of(s[0]);
        i = 1;
    }
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) spec.plus = s[i++] == '+';
    if (i < s.size() && s[i] == '#') spec.alternate = true, ++i;
    // The first `0` is the flag and not a digit of the width: `08` sets zero and leaves 8 as the
    // width.
    if (i < s.size() && s[i] == '0') spec.zero = true, ++i;
    // A count is read in full before the bound is checked, so the error shows what was written.
    auto count = [&](std::string_view what, uint32_t& out) -> std::optional<std::string> {
        size_t start = i;
        // Clamping at each digit keeps n from wrapping, however long the run. With no digits, i
        // stays put and the count is 0.
        uint64_t n = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') n = std::min<uint64_t>(n * 10 + (s[i++] - '0'), UINT32_MAX);
        if (n > kMaxFormatCount) {
            std::string digits;
            for (size_t k = start; k < i && k < start + 20; ++k) digits += static_cast<char>(s[k]);
            if (i - start > 20) digits += "…";
            return format_count_error(what, digits);
        }
        out = static_cast<uint32_t>(n);
        return std::nullopt;
    };
    if (auto e = count("width", spec.width)) return std::unexpected(*e);
    if (i < s.size() && s[i] == '.') {
        ++i;
        uint32_t p = 0;
        size_t start = i;
        if (auto e = count("precision", p)) return std::unexpected(*e);
        // count accepts an empty run, so only the unmoved index tells `.` from `.0`.
        if (i == start) return std::unexpected(std::string("expected precision after `.`"));
        spec.precision = p;
    }
    if (i < s.size()) {
        switch (s[i]) {
            case '?': spec.type = FormatSpec::Type::Debug; break;
            case 'x': spec.type = FormatSpec::Type::LowerHex; break;
            case 'X': spec.type = FormatSpec::Type::UpperHex; break;
            case 'b': spec.type = FormatSpec::Type::Binary; break;
            case 'p': spec.type = FormatSpec::Type::Pointer; break;
            default: return std::unexpected(fmt::format("unsupported char `{}` in spec", encode(s[i])));
        }
        ++i;
    }
    // The type is a single character and must come last: `x?` fails on the `?`.
    if (i < s.size()) return std::unexpected(fmt::format("unsupported char `{}` in spec", encode(s[i])));
    return spec;
}

}  // namespace

std::expected<std::vector<FormatPiece>, std::string> parse_format_string(std::string_view text) {
    std::u32string s = decode(text);
    std::vector<FormatPiece> out;
    std::string literal;
    // Escapes add to the same literal, so `a{{b` becomes one Text piece `a{b`. An empty run adds
    // no piece.
    auto flush = [&] {
        if (literal.empty()) return;
        FormatPiece p;
        p.text = std::move(literal);
        literal.clear();
        out.push_back(std::move(p));
    };
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c == '}') {
            if (i + 1 < s.size() && s[i + 1] == '}') {
                literal += '}';
                ++i;
                continue;
            }
            return std::unexpected(std::string("unsupported close `}`, if you meant to escape this use `}}`"));
        }
        if (c != '{') {
            literal += encode(c);
            continue;
        }
        if (i + 1 < s.size() && s[i + 1] == '{') {
            literal += '{';
            ++i;
            continue;
        }
        // The first `}` ends the placeholder, so that character cannot serve as a fill.
        size_t close = s.find(U'}', i + 1);
        if (close == std::u32string::npos) return std::unexpected(std::string("expected `}` to close the format"));
        std::u32string inner = s.substr(i + 1, close - i - 1);
        // Only the first colon splits: `{::<5}` has an empty argument and the spec `:<5`, which
        // fills with `:`. Without a colon, npos makes arg the whole of inner.
        size_t colon = inner.find(U':');
        std::u32string arg = inner.substr(0, colon);
        FormatPiece p;
        if (arg.empty()) {
            p.ref = FormatPiece::Ref::Next;
        } else if (arg[0] >= '0' && arg[0] <= '9') {
            p.ref = FormatPiece::Ref::Index;
            for (char32_t d : arg) {
                if (d < '0' || d > '9') return std::unexpected(fmt::format("unsupported char `{}` in spec", encode(d)));
                p.index = p.index * 10 + (d - '0');
            }
        } else {
            p.ref = FormatPiece::Ref::Name;
            for (char32_t d : arg) p.name += encode(d);
        }
        if (colon != std::u32string::npos) {
            p.spec = TRY(parse_spec(inner.substr(colon + 1)));
        }
        // The text collected so far precedes this placeholder and must go out first to keep source
        // order.
        flush();
        out.push_back(std::move(p));
        i = close;
    }
    flush();
    return out;
}

}  // namespace rune::compiler
