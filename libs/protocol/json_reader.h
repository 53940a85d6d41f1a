#pragma once
// The strict JSON reader under every record reader. It works on one document at a time,
// keeps no state between documents, and reports the first problem with the byte offset
// at which it was found; the record layer turns that into " at line {} column {}".
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace protocol::json {

struct Error {
    std::string message;
    size_t offset = 0;  // bytes of the input counted up to and including the offending one
};

template <typename T>
using Read = std::expected<T, Error>;

struct Number {
    enum class Kind { unsigned_integer, signed_integer, floating } kind = Kind::unsigned_integer;
    uint64_t u = 0;
    int64_t i = 0;
    double f = 0;
};

// "invalid type: {found}, expected {expecting}" and its siblings name what was found.
std::string found_text(const Number& number);
std::string found_text_string(std::string_view text);

class Reader {
public:
    static constexpr int max_depth = 128;

    // `check_utf8`: byte input, whose strings must be UTF-8 once their escapes are resolved.
    Reader(std::string_view input, bool check_utf8) : input_(input), check_utf8_(check_utf8) {}

    // Skips JSON white space; the next byte, or -1 at the end of the input.
    int peek_ws();
    size_t position() const { return pos_; }

    Error error_here(std::string message) const { return {std::move(message), pos_}; }
    // An error at the byte about to be read (counted), or at the end of the input.
    Error error_peek(std::string message) const {
        return {std::move(message), pos_ < input_.size() ? pos_ + 1 : input_.size()};
    }
    // An error raised by a record after its members: positioned past the closing `closer`
    // when it follows, as the last byte that was read.
    Error error_after(std::string message, char closer);

    Read<void> enter();  // one nesting level, at the opening bracket (not yet consumed)
    void leave() { ++remaining_depth_; }

    void advance() { ++pos_; }
    Read<void> parse_ident(std::string_view rest);
    // At a double quote: the decoded string, pointing into the input or into `scratch`.
    Read<std::string_view> parse_string(std::string& scratch);
    // At '-' or a digit.
    Read<Number> parse_number();
    // Reads one value of any kind and drops it, without recursion: at any depth, or
    // `as_read`, as strictly as a value that is read (within the nesting limit, numbers in
    // range).
    Read<void> skip_value(bool as_read = false);
    // The error for a value of the wrong kind at the reader's position.
    Error invalid_type(std::string_view expecting);

    // Object and array iteration, after the opening bracket was consumed. They return false
    // at the closing bracket (left in place for end_object / end_array).
    Read<bool> next_key(bool& first, std::string& scratch, std::string_view& key);
    Read<void> object_colon();
    Read<bool> next_element(bool& first);
    void end_object() { ++pos_; }
    Read<void> end_array();

private:
    Read<void> skip_string();
    Read<uint32_t> hex_escape();
    Read<void> unicode_escape(std::string& out);
    Read<Number> scan_number(bool want_value);

    std::string_view input_;
    size_t pos_ = 0;
    int remaining_depth_ = max_depth;
    bool check_utf8_;
    std::vector<char> skip_frames_;
};

// "{message} at line {} column {}" for an error of `input`.
std::string error_text(std::string_view input, const Error& error);

}  // namespace protocol::json
