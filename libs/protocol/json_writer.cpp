#include "protocol/json_writer.h"

#include <array>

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
    has_member_.pop_back();
    if (indented_ && had_member) next_line();
    out_ += bracket;
}

void Writer::element() {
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
