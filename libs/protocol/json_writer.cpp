/*
 * Appends JSON text piece by piece to a string the caller owns. Writer keeps a stack with one flag
 * per open container, and element and key use it to place commas and line breaks, so one of them
 * must be called before each value inside a container. The value methods add no separators
 * themselves. float_text also serves the reader, which quotes numbers in its error messages.
 */
#include "protocol/json_writer.h"

#include <array>
#include <cmath>

#include "base/float_digits.h"

namespace protocol::json {
namespace {

constexpr auto needs_escape = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = true;
    table['"'] = table['\\'] = true;
    return table;
}();

}  // namespace

void append_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!needs_escape[c]) continue;
        // Plain bytes are copied in runs: for `a"b` the "a" goes out here, then the escaped quote,
        // and the "b" after the loop.
        out.append(text.substr(run, i - run));
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
        }
    }
    out.append(text.substr(run));
    out += '"';
}

std::string float_text(double value) {
    // Negative zero also equals 0, so only the sign bit tells the two apart.
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    const base::FloatDigits shortest = base::shortest_digits(value);
    const std::string& digits = shortest.digits;
    const int length = static_cast<int>(digits.size());
    const int point = shortest.point;  // position of the decimal point in the digits
    const int k = point - length;      // value = digits * 10^k
    std::string out = shortest.negative ? "-" : "";
    // Digits "1" with point 4 give k = 3 and "1000.0"; from point 17 on, as in 1e16, the exponent
    // form is used.
    if (k >= 0 && point <= 16) {
        out += digits + std::string(k, '0') + ".0";
    } else if (point > 0 && point <= 16) {
        out += digits.substr(0, point) + "." + digits.substr(point);
    } else if (point > -5 && point <= 0) {
        // Digits "1" with point -4 give "0.00001"; one place smaller becomes "1e-6".
        out += "0." + std::string(-point, '0') + digits;
    } else {
        out += digits.substr(0, 1);
        if (length > 1) out += "." + digits.substr(1);
        out += "e" + std::to_string(point - 1);
    }
    return out;
}

void Writer::floating(double value) {
    if (std::isfinite(value))
        out_ += float_text(value);
    else
        null();
}

void Writer::next_line() {
    out_ += '\n';
    out_.append(2 * has_member_.size(), ' ');
}

void Writer::open(char bracket) {
    out_ += bracket;
    has_member_.push_back(false);
}

void Writer::close(char bracket) {
    const bool had_member = has_member_.back();
    // The entry is popped before the line break, so the bracket lines up with the parent's level.
    // An empty container stays on one line as `[]`.
    has_member_.pop_back();
    if (indented_ && had_member) next_line();
    out_ += bracket;
}

void Writer::element() {
    // Needs an open container, as back() reads the innermost flag.
    if (has_member_.back()) out_ += ',';
    has_member_.back() = true;
    if (indented_) next_line();
}

void Writer::key(std::string_view name) {
    element();
    append_string(out_, name);
    out_ += indented_ ? ": " : ":";
}

}  // namespace protocol::json
