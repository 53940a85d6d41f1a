// Decoding literal tokens: numbers with bases, separators and suffixes; characters, bytes and
// strings with their escapes; template text.
#include <charconv>
#include <fmt/format.h>

#include "base/text.h"
#include "rune/parser_impl.h"
#include "rune/utf8.h"

namespace rune::detail {

namespace {

// digit := "0".."9" | "a".."f" | "A".."F"   (99 for anything else, above every base)
int digit_value(char c) {
    // Callers compare the result with their base, so one function serves every base: '9' gives 9,
    // which is refused in base 8, and 'f' gives 15, which is accepted in base 16 alone.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// suffix := "" | "u8" | "u16" | "u32" | "u64" | "i8" | "i16" | "i32" | "i64" | "f32" | "f64"
std::optional<NumberSuffix> parse_suffix(std::string_view s) {
    // The empty string is an entry, so a number without a suffix succeeds with None and nullopt is
    // left to mean an unknown suffix.
    static constexpr std::pair<std::string_view, NumberSuffix> kSuffixes[] = {
        {"", NumberSuffix::None},     {"u8", NumberSuffix::U8},   {"u16", NumberSuffix::U16}, {"u32", NumberSuffix::U32},
        {"u64", NumberSuffix::U64},   {"i8", NumberSuffix::I8},   {"i16", NumberSuffix::I16}, {"i32", NumberSuffix::I32},
        {"i64", NumberSuffix::I64},   {"f32", NumberSuffix::F32}, {"f64", NumberSuffix::F64},
    };
    for (const auto& [text, suffix] : kSuffixes)
        if (text == s) return suffix;
    return std::nullopt;
}

// float-suffix := "f32" | "f64"
bool is_float_suffix(NumberSuffix s) { return s == NumberSuffix::F32 || s == NumberSuffix::F64; }
// unsigned-suffix := "u8" | "u16" | "u32" | "u64"
bool is_unsigned_suffix(NumberSuffix s) {
    return s == NumberSuffix::U8 || s == NumberSuffix::U16 || s == NumberSuffix::U32 || s == NumberSuffix::U64;
}

}  // namespace

// literal := number | string | byte-string | char | byte | "true" | "false"
Literal Parser::decode_literal(const Token& token) {
    // The token is only read here, and moving past it is up to the caller, as parse_attribute
    // does.
    Literal lit;
    lit.span = token.span;
    const Span s = token.span;
    switch (token.kind) {
        case TokenKind::KwTrue:
        case TokenKind::KwFalse:
            lit.kind = Literal::Kind::Bool;
            lit.boolean = token.kind == TokenKind::KwTrue;
            return lit;
        case TokenKind::Number:
            // The returned bool is not needed: a bad number has been reported already, and the
            // literal keeps whatever was set before the failure so that parsing can continue.
            decode_number(token, lit);
            return lit;
        case TokenKind::Str:
        case TokenKind::ByteStr: {
            const bool bytes = token.kind == TokenKind::ByteStr;
            lit.kind = bytes ? Literal::Kind::ByteString : Literal::Kind::String;
            const uint32_t open = s.start + (bytes ? 2 : 1);
            // An unterminated string has no closing quote to cut off. For `b"ab"` at offset 10 the
            // token is 10 to 15, open is 12 and close is 14, which leaves `ab`. The max below
            // keeps the span from running backwards.
            const uint32_t close = token.unterminated ? s.end : s.end - 1;
            lit.text = decode_string({open, std::max(open, close)}, bytes, false);
            return lit;
        }
        case TokenKind::Char:
        case TokenKind::Byte: {
            const bool byte = token.kind == TokenKind::Byte;
            lit.kind = byte ? Literal::Kind::Byte : Literal::Kind::Char;
            // Without a closing quote the body's end is not known, so the kind is set and the
            // value keeps its default.
            if (token.unterminated) return lit;
            const char32_t c = decode_char({s.start + (byte ? 2u : 1u), s.end - 1}, byte);
            if (byte) lit.integer = c;
            else lit.character = c;
            return lit;
        }
        default:
            fail_expected("literal");
    }
}

// number := ("0x" | "0b" | "0o") digits suffix? | digits ("." digits?)? ("e" ("+" | "-")? digits)? suffix?   (digits may hold "_")
bool Parser::decode_number(const Token& token, Literal& out) {
    const std::string_view t = text(token.span);
    // Integer is set first so that the early returns below leave a definite kind. It changes to
    // Float once the digits prove to be one.
    out.kind = Literal::Kind::Integer;
    uint32_t base = 10;
    size_t i = 0;
    // The prefix must be lower case. `0X1F` is read as the digit 0 with the suffix `X1F`, which is
    // then rejected.
    if (t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'b' || t[1] == 'o')) {
        base = t[1] == 'x' ? 16 : t[1] == 'b' ? 2 : 8;
        i = 2;
    }
    const size_t digits_start = i;
    bool is_float = false;
    // Integer part; for base 10 a fraction and an exponent may follow.
    while (i < t.size() && (t[i] == '_' || digit_value(t[i]) < static_cast<int>(base))) ++i;
    // Other bases skip this part, and in base 16 `e` is a digit anyway.
    if (base == 10) {
        if (i < t.size() && t[i] == '.') {
            is_float = true;
            ++i;
            while (i < t.size() && (t[i] == '_' || digit_value(t[i]) < 10)) ++i;
        }
        if (i < t.size() && t[i] == 'e') {
            // The look-ahead moves `i` only if a digit follows. In `1e+` the exponent is not
            // taken, so `e+` is left over as a suffix and refused.
            size_t j = i + 1;
            if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
            if (j < t.size() && digit_value(t[j]) < 10) {
                is_float = true;
                i = j;
                while (i < t.size() && (t[i] == '_' || digit_value(t[i]) < 10)) ++i;
            }
        }
    }
    // For `1_000u16` this gives the digits `1_000`, underscores included, and the suffix `u16`. A
    // base prefix is left out.
    const std::string_view digits = t.substr(digits_start, i - digits_start);
    const std::string_view suffix_text = t.substr(i);
    const auto suffix = parse_suffix(suffix_text);
    // Underscores may follow a base prefix (`0x_ff`), but at least one digit must be there.
    if (digits.find_first_not_of('_') == std::string_view::npos) {
        report(token.span, "Bad number literal");
        return false;
    }
    if (!suffix) {
        // A u, i or f followed by nothing but digits is treated as an attempted suffix: `1u128`
        // gets the message about suffixes, `1px` the general one.
        const bool looks_like_suffix = !suffix_text.empty() && (suffix_text[0] == 'u' || suffix_text[0] == 'i' || suffix_text[0] == 'f') &&
                                       suffix_text.find_first_not_of("0123456789", 1) == std::string_view::npos && suffix_text.size() > 1;
        report(token.span, looks_like_suffix ? "Unsupported suffix, expected one of `u8`, `i64`, `u64`, or `f64`" : "Bad number literal");
        return false;
    }
    out.suffix = *suffix;
    if (is_float && !is_float_suffix(*suffix) && *suffix != NumberSuffix::None) {
        report(token.span, "Bad number literal");
        return false;
    }
    // A float suffix is enough to make a float, so `1f32` takes this route without a dot or an
    // exponent.
    if (is_float || is_float_suffix(*suffix)) {
        // This catches `0b1f32` and `0o7f64`. In base 16 the `f` and the digits after it count as
        // digits, so `0x1f32` is an integer.
        if (base != 10) {
            report(token.span, "Bad number literal");
            return false;
        }
        // from_chars does not accept underscores, so they are dropped first: `1_000.` becomes
        // `1000.` and then `1000.0`. The digit check above guarantees that the string is not empty
        // when back() is called.
        std::string clean;
        for (char c : digits)
            if (c != '_') clean.push_back(c);
        if (clean.back() == '.') clean.push_back('0');
        out.kind = Literal::Kind::Float;
        const auto [end, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), out.number);
        if (ec == std::errc::result_out_of_range) {
            out.number = HUGE_VAL;
        } else if (ec != std::errc{} || end != clean.data() + clean.size()) {
            report(token.span, "Bad number literal");
            return false;
        }
        return true;
    }
    // The value is at most 64 bits wide before a step, so multiplying by up to 16 and adding a
    // digit fits in 128 bits, and testing after every digit catches the excess in time.
    unsigned __int128 value = 0;
    for (char c : digits) {
        if (c == '_') continue;
        value = value * base + static_cast<unsigned>(digit_value(c));
        if (value > UINT64_MAX) {
            report(token.span, is_unsigned_suffix(*suffix) ? "Unsigned number literal out of bounds `0` to `18446744073709551615`"
                                                            : "Signed number literal out of bounds `-9223372036854775808` to `9223372036854775807`");
            return false;
        }
    }
    // The suffix chooses the wording above, not the limit, and narrower types are not checked
    // here: `300u8` gives 300 with suffix U8. No sign is read in this function either, so the
    // value is a plain magnitude.
    out.integer = static_cast<uint64_t>(value);
    return true;
}

// escape := "\\" ("n" | "r" | "t" | "\\" | "0" | "'" | "\"" | "x" hex hex | "u{" hex{1,6} "}" | line-break whitespace* | "`" | "$")   ("`" and "$" in templates only)
bool Parser::decode_escape(std::string_view body, size_t& i, uint32_t base, bool byte, bool template_text,
                           std::string& out, char32_t* single) {
    // `i` is at the backslash; on return it is past the escape.
    const size_t start = i;
    // The report runs from the backslash to `end`, cut off at the end of the body, and `i` moves
    // there too. A caller in a loop thus continues behind the bad escape and cannot meet it twice.
    const auto bad = [&](size_t end, const char* message) {
        report({base + static_cast<uint32_t>(start), base + static_cast<uint32_t>(std::min(end, body.size()))}, message);
        i = std::min(end, body.size());
        return false;
    };
    if (i + 1 >= body.size()) return bad(i + 1, "Bad escape sequence");
    const char c = body[i + 1];
    // From here `i` is past the backslash and the letter, so the longer escapes below start
    // reading at their own first character.
    i += 2;
    char32_t value;
    switch (c) {
        case 'n': value = '\n'; break;
        case 'r': value = '\r'; break;
        case 't': value = '\t'; break;
        case '\\': value = '\\'; break;
        case '0': value = 0; break;
        case '\'': value = '\''; break;
        case '"': value = '"'; break;
        case '`':
        case '$':
            if (!template_text) return bad(i, "Bad escape sequence");
            value = static_cast<unsigned char>(c);
            break;
        case '\n':
        case '\r': {
            // A line continuation: the line break and the whitespace after it vanish.
            if (single) return bad(i, "Bad escape sequence");
            while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\r')) ++i;
            // Nothing is appended, so `ab`, a backslash, a line break and an indented `cd` give
            // `abcd`. A character literal refuses this form because it would have no value.
            return true;
        }
        case 'x': {
            // The length test comes first and keeps both index reads inside the body. `\x41` gives
            // 4 * 16 + 1 = 65.
            if (i + 2 > body.size() || digit_value(body[i]) > 15 || digit_value(body[i + 1]) > 15)
                return bad(i + 2, "Bad escape sequence");
            value = static_cast<char32_t>(digit_value(body[i]) * 16 + digit_value(body[i + 1]));
            i += 2;
            if (!byte && value > 0x7F)
                return bad(i, "This form of character escape may only be used with characters in the range [\\x00-\\x7f]");
            break;
        }
        case 'u': {
            if (byte) return bad(i, "Bad escape sequence");
            if (i >= body.size() || body[i] != '{') return bad(i, "Bad unicode escape");
            size_t j = i + 1;
            uint32_t cp = 0;
            size_t count = 0;
            while (j < body.size() && digit_value(body[j]) < 16 && count < 7) cp = cp * 16 + static_cast<uint32_t>(digit_value(body[j++])), ++count;
            if (count == 0 || count > 6 || j >= body.size() || body[j] != '}' || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                return bad(j + 1, "Bad unicode escape");
            i = j + 1;
            value = cp;
            break;
        }
        default:
            return bad(i, "Bad escape sequence");
    }
    if (single) {
        *single = value;
    } else if (byte) {
        out.push_back(static_cast<char>(value));
    } else {
        base::append_utf8(out, value);
    }
    return true;
}

// string-body := (char | escape)*   (a bare "$" in template text is an error)
std::string_view Parser::decode_string(Span span, bool bytes, bool template_text) {
    const std::string_view body = text(span);
    // Without an escape, or a "$" in template text, the result is a view of the source itself and
    // nothing is copied.
    if (body.find_first_of(template_text ? "\\$" : "\\") == std::string_view::npos) {
        if (bytes || base::is_valid_utf8(body)) return body;
        // Invalid UTF-8 was reported by the lexer; the value holds replacement characters.
        return arena_.copy(base::to_valid_utf8(body));
    }
    // The buffer is a member reused between calls, so the finished value must be copied to the
    // arena before it is handed out.
    buffer_.clear();
    for (size_t i = 0; i < body.size();) {
        const char c = body[i];
        if (c == '\\') {
            // The result is ignored on purpose: a bad escape is reported, adds nothing, and leaves
            // `i` behind it, so the remaining text is still decoded.
            decode_escape(body, i, span.start, bytes, template_text, buffer_, nullptr);
        } else if (c == '$' && template_text) {
            report({span.start + static_cast<uint32_t>(i), span.start + static_cast<uint32_t>(i) + 1}, "Unexpected character `$`");
            ++i;
        } else {
            buffer_.push_back(c);
            ++i;
        }
    }
    // Characters are copied byte by byte above, so whether the sequences are valid is checked once
    // for the whole string.
    if (!bytes && !base::is_valid_utf8(buffer_)) buffer_ = base::to_valid_utf8(buffer_);
    return arena_.copy(buffer_);
}

// char-body := char | escape   (a byte is ASCII or an "\\x" escape)
char32_t Parser::decode_char(Span span, bool byte) {
    const std::string_view body = text(span);
    char32_t value = 0;
    if (!body.empty() && body[0] == '\\') {
        size_t i = 0;
        std::string unused;
        // Passing &value selects the single-character mode, in which the string argument stays
        // empty.
        if (!decode_escape(body, i, span.start, byte, false, unused, &value)) return 0;
        // The escape has to fill the whole body. `'\nx'` is reported because `x` is left over, but
        // the decoded line break is still returned.
        if (i != body.size()) report(span, "Expected character literal to be closed");
        return value;
    }
    const Decoded d = decode_at(body, 0);
    // An escape has returned above, so `b'\xff'` is accepted while an unescaped character beyond
    // ASCII is refused here.
    if (byte && d.code_point > 0x7F) {
        report(span, "Byte literals must be ASCII; write other bytes as `\\xHH`");
        return 0;
    }
    return d.code_point;
}

}  // namespace rune::detail
