/*
 * Turns JSON text into values by moving a single position, pos_, forward over the input; the
 * methods return std::expected, so the first failure travels straight up to the caller. A caller
 * uses peek_ws to see what comes next, then parse_string, parse_number or parse_ident for a
 * scalar, or next_key, object_colon and next_element around the members of a container. skip_value
 * walks values without keeping them. error_here reports the bytes consumed so far and error_peek
 * also counts the next byte, so whether a step advances pos_ before failing decides the column
 * that error_text prints.
 */
#include "protocol/json_reader.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "base/result.h"
#include "base/text.h"
#include "protocol/json_writer.h"

namespace protocol::json {
namespace {

// Takes an int so that the -1 peek_ws returns at the end of the input can be passed in and simply
// fails the test.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bytes that end a plain run inside a string: the quote, the backslash, control bytes.
constexpr auto string_stops = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = true;
    table['"'] = table['\\'] = true;
    return table;
}();

size_t find_string_stop(std::string_view in, size_t pos) {
    // The bytes are read as unsigned char because plain char may be signed, and a UTF-8 byte such
    // as 0xC3 would then index the table with a negative number. The result is the input size when
    // no stop byte is left, which callers test before reading.
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const size_t n = in.size();
    while (pos < n && !string_stops[p[pos]]) ++pos;
    return pos;
}

}  // namespace

std::string found_text(const Number& number) {
    switch (number.kind) {
        case Number::Kind::unsigned_integer: return fmt::format("integer `{}`", number.u);
        case Number::Kind::signed_integer: return fmt::format("integer `{}`", number.i);
        case Number::Kind::floating: return fmt::format("floating point `{}`", float_text(number.f));
    }
    return {};
}

std::string found_text_string(std::string_view text) {
    std::string out = "string \"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F)
                    out += fmt::format("\\u{{{:x}}}", c);
                else
                    out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

int Reader::peek_ws() {
    const size_t n = input_.size();
    while (pos_ < n) {
        const char c = input_[pos_];
        // The cast keeps bytes from 0x80 up positive; a signed 0xFF would otherwise come back as
        // -1 and look like the end of the input.
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
        ++pos_;
    }
    return -1;
}

Error Reader::error_after(std::string message, char closer) {
    // White space is skipped even when the closer does not follow, so the reported offset can move
    // past blanks in either case.
    if (peek_ws() == closer) ++pos_;
    return error_here(std::move(message));
}

Read<void> Reader::enter() {
    // The counter drops before the test, so starting from 128 the 127th nested level is accepted
    // and the 128th fails. A successful enter needs a matching leave, or sibling containers would
    // use up the depth.
    if (--remaining_depth_ == 0) return std::unexpected(error_peek("recursion limit exceeded"));
    return {};
}

// The caller has already consumed the first letter, so `rest` is "ull" for null. A byte is
// consumed before it is compared, which places the error on the mismatch: `nux` fails with three
// bytes counted. What follows the word is not looked at here.
Read<void> Reader::parse_ident(std::string_view rest) {
    for (char expected : rest) {
        if (pos_ >= input_.size()) return std::unexpected(error_here("EOF while parsing a value"));
        if (input_[pos_++] != expected) return std::unexpected(error_here("expected ident"));
    }
    return {};
}

Read<uint32_t> Reader::hex_escape() {
    // pos_ is at most the input size here, so the subtraction cannot wrap. A cut-off escape is
    // reported at the end of the input.
    if (input_.size() - pos_ < 4) {
        pos_ = input_.size();
        return std::unexpected(error_here("EOF while parsing a string"));
    }
    uint32_t value = 0;
    bool ok = true;
    for (int k = 0; k < 4; ++k) {
        const int digit = hex_value(input_[pos_ + k]);
        ok = ok && digit >= 0;
        // A bad digit is -1, which the mask turns into 15; `ok` makes sure such a value is not
        // returned. The digits `00e9` build up 0, 0, 0xE and 0xE9.
        value = (value << 4) | static_cast<uint32_t>(digit & 0xF);
    }
    pos_ += 4;
    if (!ok) return std::unexpected(error_here("invalid escape"));
    return value;
}

Read<void> Reader::unicode_escape(std::string& out) {
    const uint32_t lead = TRY(hex_escape());
    // A code unit from DC00 to DFFF can only be the second half of a surrogate pair, so it is
    // refused in first place.
    if (lead >= 0xDC00 && lead <= 0xDFFF)
        return std::unexpected(error_here("lone leading surrogate in hex escape"));
    if (lead < 0xD800 || lead > 0xDBFF) {
        base::append_utf8(out, static_cast<char32_t>(lead));
        return {};
    }
    for (char expected : {'\\', 'u'}) {
        if (pos_ >= input_.size()) return std::unexpected(error_here("EOF while parsing a string"));
        if (input_[pos_++] != expected) return std::unexpected(error_here("unexpected end of hex escape"));
    }
    const uint32_t trail = TRY(hex_escape());
    if (trail < 0xDC00 || trail > 0xDFFF)
        return std::unexpected(error_here("lone leading surrogate in hex escape"));
    base::append_utf8(out, static_cast<char32_t>(((lead - 0xD800) << 10 | (trail - 0xDC00)) + 0x10000));
    return {};
}

// Without escapes the result is a view of the input and nothing is copied. From the first escape
// on the text is gathered in `scratch`, so the view lasts only until that string is changed or
// reused.
Read<std::string_view> Reader::parse_string(std::string& scratch) {
    ++pos_;  // the opening quote
    scratch.clear();
    bool copied = false;
    size_t start = pos_;
    while (true) {
        pos_ = find_string_stop(input_, pos_);
        if (pos_ >= input_.size()) return std::unexpected(error_here("EOF while parsing a string"));
        const char c = input_[pos_];
        if (c == '"') {
            std::string_view text = input_.substr(start, pos_ - start);
            // For `a\nb` scratch already holds "a" and the line feed; the last run, "b", is added
            // before the view is taken, because appending may move the buffer.
            if (copied) {
                scratch.append(text);
                text = scratch;
            }
            ++pos_;
            // This runs after the closing quote is consumed, so the error is placed at the end of
            // the string and not at the bad byte.
            if (check_utf8_ && !base::is_valid_utf8(text))
                return std::unexpected(error_here("invalid unicode code point"));
            return text;
        }
        if (c != '\\') {
            ++pos_;
            return std::unexpected(error_here("control character (\\u0000-\\u001F) found while parsing a string"));
        }
        scratch.append(input_.substr(start, pos_ - start));
        copied = true;
        ++pos_;
        if (pos_ >= input_.size()) return std::unexpected(error_here("EOF while parsing a string"));
        switch (input_[pos_++]) {
            case '"': scratch += '"'; break;
            case '\\': scratch += '\\'; break;
            case '/': scratch += '/'; break;
            case 'b': scratch += '\b'; break;
            case 'f': scratch += '\f'; break;
            case 'n': scratch += '\n'; break;
            case 'r': scratch += '\r'; break;
            case 't': scratch += '\t'; break;
            case 'u':
                TRY_VOID(unicode_escape(scratch));
                break;
            default: return std::unexpected(error_here("invalid escape"));
        }
        start = pos_;
    }
}

// Skipped strings are only checked for their syntax: what they hold is never used.
Read<void> Reader::skip_string() {
    ++pos_;
    while (true) {
        pos_ = find_string_stop(input_, pos_);
        if (pos_ >= input_.size()) return std::unexpected(error_here("EOF while parsing a string"));
        const char c = input_[pos_];
        if (c == '"') {
            ++pos_;
            return {};
        }
        if (c != '\\')
            return std::unexpected(error_here("control character (\\u0000-\\u001F) found while parsing a string"));
        ++pos_;
        if (pos_ >= input_.size()) return std::unexpected(error_here("EOF while parsing a string"));
        switch (input_[pos_++]) {
            case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
            case 'u':
                TRY_VOID(hex_escape());
                break;
            default: return std::unexpected(error_here("invalid escape"));
        }
    }
}

Read<Number> Reader::parse_number() { return scan_number(true); }

// Checks the syntax of the token and, if `want_value` is set, converts it. The byte at pos_ is
// read without a bounds test, so the caller must have seen '-' or a digit there.
Read<Number> Reader::scan_number(bool want_value) {
    const size_t start = pos_;
    const size_t n = input_.size();
    const bool negative = input_[pos_] == '-';
    if (negative) ++pos_;
    if (pos_ >= n) return std::unexpected(error_here("EOF while parsing a value"));
    const char lead = input_[pos_++];
    uint64_t significand = 0;
    bool floating = false;
    if (lead == '0') {
        // A leading zero must stand alone in the whole part: `0`, `0.5` and `0e1` pass, `01`
        // fails.
        if (pos_ < n && is_digit(input_[pos_])) return std::unexpected(error_peek("invalid number"));
    } else if (lead >= '1' && lead <= '9') {
        significand = static_cast<uint64_t>(lead - '0');
        while (pos_ < n && is_digit(input_[pos_])) {
            const auto digit = static_cast<uint64_t>(input_[pos_] - '0');
            // Tests before multiplying whether the next digit still fits 64 bits:
            // 18446744073709551615 does, while a final 6 makes the number floating. The wrapped
            // significand is then unused, because the conversion below reads the text again.
            if (significand > (UINT64_MAX - digit) / 10) floating = true;
            significand = significand * 10 + digit;
            ++pos_;
        }
    } else {
        return std::unexpected(error_here("invalid number"));
    }
    if (pos_ < n && input_[pos_] == '.') {
        ++pos_;
        const size_t digits = pos_;
        while (pos_ < n && is_digit(input_[pos_])) ++pos_;
        // At least one digit must follow the point. `1.` at the end of the input counts as cut
        // off, `1.e5` as invalid.
        if (pos_ == digits)
            return std::unexpected(error_peek(pos_ < n ? "invalid number" : "EOF while parsing a value"));
        floating = true;
    }
    if (pos_ < n && (input_[pos_] == 'e' || input_[pos_] == 'E')) {
        ++pos_;
        if (pos_ < n && (input_[pos_] == '+' || input_[pos_] == '-')) ++pos_;
        if (pos_ >= n) return std::unexpected(error_here("EOF while parsing a value"));
        if (!is_digit(input_[pos_++])) return std::unexpected(error_here("invalid number"));
        while (pos_ < n && is_digit(input_[pos_])) ++pos_;
        floating = true;
    }
    Number number;
    // Skipping without conversion ends here, so `1e999` is passed over and fails only when its
    // value is wanted.
    if (!want_value) return number;
    if (!floating) {
        if (!negative) {
            number.u = significand;
            return number;
        }
        // -0 and anything below the signed range are floating values, as on the server.
        if (significand != 0 && significand <= (uint64_t{1} << 63)) {
            number.kind = Number::Kind::signed_integer;
            // The magnitude may reach 2^63, one more than the largest int64_t, so it is negated
            // while unsigned: ~5 + 1 is the bit pattern of -5, and 2^63 becomes INT64_MIN without
            // signed overflow.
            number.i = static_cast<int64_t>(~significand + 1);
            return number;
        }
    }
    number.kind = Number::Kind::floating;
    const char* first = input_.data() + start;
    const char* last = input_.data() + pos_;
    auto [end, ec] = std::from_chars(first, last, number.f);
    // std::from_chars gives the same error for values too large and too small and leaves number.f
    // untouched, so the text has to be examined again.
    if (ec == std::errc::result_out_of_range) {
        // Overflow or underflow: the decimal exponent of the leading digit tells which.
        std::string_view text(first + negative, last - first - negative);
        const size_t e = text.find_first_of("eE");
        std::string_view mantissa = text.substr(0, e);
        long long exponent = 0;
        if (e != std::string_view::npos) {
            std::string_view ex = text.substr(e + 1);
            const bool minus = !ex.empty() && ex[0] == '-';
            if (!ex.empty() && (ex[0] == '+' || ex[0] == '-')) ex.remove_prefix(1);
            // The cap keeps a very long exponent from overflowing the integer while leaving it far
            // outside the range of a double.
            for (char c : ex) exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000);
            if (minus) exponent = -exponent;
        }
        const size_t dot = mantissa.find('.');
        const std::string_view whole = mantissa.substr(0, dot);
        // `1e400` has one whole digit, so 400 + 1 = 401 is positive and the number is refused.
        // `0.001e-400` has two zeros after the point, so -400 - 2 = -402 and the result is zero
        // with its sign kept.
        long long magnitude = exponent;
        const size_t lead_digit = whole.find_first_not_of('0');
        if (lead_digit != std::string_view::npos) {
            magnitude += static_cast<long long>(whole.size() - lead_digit);
        } else if (dot != std::string_view::npos) {
            const std::string_view fraction = mantissa.substr(dot + 1);
            magnitude -= static_cast<long long>(fraction.find_first_not_of('0'));
        }
        if (magnitude > 0) return std::unexpected(error_here("number out of range"));
        number.f = negative ? -0.0 : 0.0;
    }
    return number;
}

// Consumes a scalar in order to describe it, so the offset lands on its last byte, and a malformed
// one yields its own syntax error instead. Brackets stay unconsumed. White space is not skipped,
// so the caller must already stand on the value.
Error Reader::invalid_type(std::string_view expecting) {
    std::string found;
    const int c = pos_ < input_.size() ? static_cast<unsigned char>(input_[pos_]) : -1;
    switch (c) {
        case 'n':
        case 't':
        case 'f': {
            ++pos_;
            const std::string_view rest = c == 'n' ? "ull" : c == 't' ? "rue" : "alse";
            if (auto ok = parse_ident(rest); !ok) return ok.error();
            found = c == 'n' ? "null" : c == 't' ? "boolean `true`" : "boolean `false`";
            break;
        }
        case '"': {
            std::string scratch;
            auto text = parse_string(scratch);
            if (!text) return text.error();
            found = found_text_string(*text);
            break;
        }
        case '[': found = "sequence"; break;
        case '{': found = "map"; break;
        default:
            if (c == '-' || is_digit(c)) {
                auto number = parse_number();
                if (!number) return number.error();
                found = found_text(*number);
                break;
            }
            return error_peek("expected value");
    }
    return error_here(fmt::format("invalid type: {}, expected {}", found, expecting));
}

// The caller starts with `first` true and passes the same variable on each call; it is what tells
// a missing comma from the first member.
Read<bool> Reader::next_key(bool& first, std::string& scratch, std::string_view& key) {
    int c = peek_ws();
    if (c == '}') return false;
    if (c == ',' && !first) {
        ++pos_;
        c = peek_ws();
    } else if (c < 0) {
        return std::unexpected(error_peek("EOF while parsing an object"));
    } else if (first) {
        first = false;
    } else {
        return std::unexpected(error_peek("expected `,` or `}`"));
    }
    if (c == '"') {
        // The key may point into `scratch`, so it must be used before that string is handed to
        // another read.
        auto text = TRY(parse_string(scratch));
        key = text;
        return true;
    }
    if (c == '}') return std::unexpected(error_peek("trailing comma"));
    if (c < 0) return std::unexpected(error_peek("EOF while parsing a value"));
    return std::unexpected(error_peek("key must be a string"));
}

Read<void> Reader::object_colon() {
    const int c = peek_ws();
    if (c == ':') {
        ++pos_;
        return {};
    }
    return std::unexpected(error_peek(c < 0 ? "EOF while parsing an object" : "expected `:`"));
}

// On true the position is at the first byte of the element, which the caller must consume before
// calling again.
Read<bool> Reader::next_element(bool& first) {
    int c = peek_ws();
    if (c == ']') return false;
    if (c == ',' && !first) {
        ++pos_;
        c = peek_ws();
    } else if (c < 0) {
        return std::unexpected(error_peek("EOF while parsing a list"));
    } else if (first) {
        first = false;
    } else {
        return std::unexpected(error_peek("expected `,` or `]`"));
    }
    if (c == ']') return std::unexpected(error_peek("trailing comma"));
    if (c < 0) return std::unexpected(error_peek("EOF while parsing a value"));
    return true;
}

Read<void> Reader::end_array() {
    const int c = peek_ws();
    if (c == ']') {
        ++pos_;
        return {};
    }
    if (c == ',') {
        ++pos_;
        // Reached when the caller stopped after a fixed number of elements. With two read,
        // `[1,2,]` is a trailing comma and `[1,2,3]` has trailing characters.
        return std::unexpected(error_peek(peek_ws() == ']' ? "trailing comma" : "trailing characters"));
    }
    return std::unexpected(error_peek(c < 0 ? "EOF while parsing a list" : "trailing characters"));
}

// Undeclared values may nest deeper than the depth limit: a stack of open brackets
// replaces recursion, so no input can exhaust the call stack.
Read<void> Reader::skip_value(bool as_read) {
    skip_frames_.clear();
    while (true) {
        int c = peek_ws();
        bool opened = false;
        switch (c) {
            case -1: return std::unexpected(error_peek("EOF while parsing a value"));
            case 'n': ++pos_; if (auto ok = parse_ident("ull"); !ok) return ok; break;
            case 't': ++pos_; if (auto ok = parse_ident("rue"); !ok) return ok; break;
            case 'f': ++pos_; if (auto ok = parse_ident("alse"); !ok) return ok; break;
            case '"': if (auto ok = skip_string(); !ok) return ok; break;
            case '[':
            case '{':
                // Counts the brackets already open here plus this one against the depth left, so
                // the limit falls at the same level as in enter.
                if (as_read && static_cast<int>(skip_frames_.size()) + 1 >= remaining_depth_)
                    return std::unexpected(error_peek("recursion limit exceeded"));
                skip_frames_.push_back(static_cast<char>(c));
                ++pos_;
                opened = true;
                break;
            default:
                if (c == '-' || is_digit(c)) {
                    TRY_VOID(scan_number(as_read));
                    break;
                }
                return std::unexpected(error_peek("expected value"));
        }
        // Close every container that ends here; stop at the start of the next value.
        bool accept_comma = !opened;
        // In `{"a":[1,2]}` the comma after 1 leaves this loop for the next value; after 2 the `]`
        // and then the `}` are popped in turn, and the empty stack ends the skip. Right after an
        // opening bracket a comma is not accepted.
        while (true) {
            if (skip_frames_.empty()) return {};
            const char frame = skip_frames_.back();
            c = peek_ws();
            if (c == ',' && accept_comma) {
                ++pos_;
                break;
            }
            if ((c == ']' && frame == '[') || (c == '}' && frame == '{')) {
                ++pos_;
                skip_frames_.pop_back();
                accept_comma = true;
                continue;
            }
            if (c < 0)
                return std::unexpected(error_peek(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object"));
            if (accept_comma)
                return std::unexpected(error_peek(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`"));
            break;
        }
        // Inside an object a key and its colon come before the value, so they are consumed here
        // and the outer loop sees only values.
        if (skip_frames_.back() == '{') {
            c = peek_ws();
            if (c != '"')
                return std::unexpected(error_peek(c < 0 ? "EOF while parsing an object" : "key must be a string"));
            if (auto ok = skip_string(); !ok) return ok;
            if (auto ok = object_colon(); !ok) return ok;
        }
    }
}

std::string error_text(std::string_view input, const Error& error) {
    const std::string_view before = input.substr(0, std::min(error.offset, input.size()));
    const size_t last_newline = before.rfind('\n');
    const size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
    size_t line = 1;
    for (size_t i = 0; i < line_start; ++i) line += before[i] == '\n';
    return fmt::format("{} at line {} column {}", error.message, line, before.size() - line_start);
}

}  // namespace protocol::json
