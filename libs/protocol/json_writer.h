#pragma once
// Streams JSON straight into a caller's buffer: compact (no white space) or indented by
// two spaces per level. Writing never fails and never adds anything after the value.
#include <charconv>
#include <concepts>
#include <string>
#include <string_view>
#include <vector>

namespace protocol::json {

// Appends `text` as a JSON string: quote and backslash escaped, \b \t \n \f \r by name,
// other bytes below 0x20 as \u00xx, everything else (0x7F, UTF-8) copied unchanged.
void append_string(std::string& out, std::string_view text);

// The shortest decimal form that reads back as the same finite double, always with a
// fraction or an exponent: "1.0", "1000.0", "0.1", "1.5e-7", "1e300".
std::string float_text(double value);

class Writer {
public:
    explicit Writer(std::string& out, bool indented = false) : out_(out), indented_(indented) {}

    void string(std::string_view text) { append_string(out_, text); }
    void boolean(bool value) { out_ += value ? "true" : "false"; }
    void null() { out_ += "null"; }
    // JSON has no infinities or NaN: those are written as null.
    void floating(double value);
    template <std::integral I>
    void integer(I value) {
        char buffer[24];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
        out_.append(buffer, end);
    }

    void begin_object() { open('{'); }
    void key(std::string_view name);  // the separator, the key and the colon of one member
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void element();  // the separator before one element
    void end_array() { close(']'); }

private:
    void open(char bracket);
    void close(char bracket);
    void next_line();

    std::string& out_;
    bool indented_;
    std::vector<bool> has_member_;  // one entry per open object or array
};

}  // namespace protocol::json
