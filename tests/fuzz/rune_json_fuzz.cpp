// Fuzz target over the conversion of JSON text to script values (room events, saves and guide
// files all arrive this way): the nesting counter must agree with the parser on any JSON text,
// the conversion must succeed exactly within its nesting limit and write back to the same
// JSON, and under a memory limit the value must be counted at least at the size of what it
// holds, and every counted byte given back when it goes.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <string>
#include <string_view>

#include "check.h"
#include "base/json_depth.h"
#include "rune/json.h"
#include "rune/memory.h"
#include "rune/value.h"

namespace {

constexpr std::size_t kConvertedDepth = 1000;
constexpr int64_t kLimit = 256 << 10;

struct Shape {
    std::size_t depth = 0;
    int64_t least_bytes = 0;  // what the script values must hold at the very least
};

// The parser's own account of the deepest nesting in the text, repeated keys included.
struct Nesting : nlohmann::json_sax<rune::Json> {
    std::size_t open = 0, deepest = 0;
    bool enter() {
        deepest = std::max(deepest, ++open);
        return true;
    }
    bool leave() {
        --open;
        return true;
    }
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

// The nesting of the parsed value, and the bytes of its texts and slots.
Shape shape_of(const rune::Json& json) {
    Shape out;
    if (json.is_string()) out.least_bytes = int64_t(json.get_ref<const std::string&>().size());
    if (json.is_object())
        for (const auto& [key, item] : json.items()) out.least_bytes += int64_t(key.size());
    if (!json.is_structured()) return out;
    for (const auto& item : json) {
        const Shape inner = shape_of(item);
        out.depth = std::max(out.depth, inner.depth);
        out.least_bytes += inner.least_bytes + int64_t(sizeof(rune::Value));
    }
    ++out.depth;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t depth = base::json_nesting_depth(text);
    Nesting nesting;
    const bool is_json = rune::Json::sax_parse(text, &nesting);
    const rune::Json json = rune::Json::parse(text, nullptr, false);
    fuzz::check(is_json != json.is_discarded());
    if (!is_json) return 0;
    // The parser stops at a NUL byte, where the counter reads on: past one it may count more.
    fuzz::check(depth == nesting.deepest || (depth > nesting.deepest && text.contains('\0')));
    const Shape shape = shape_of(json);

    rune::memory::Scope limit(kLimit);
    {
        auto value = rune::from_json(json);
        fuzz::check(value.has_value() == (shape.depth <= kConvertedDepth));
        if (!value) return 0;
        fuzz::check(rune::memory::used() >= shape.least_bytes);
        auto again = rune::to_json(*value);
        fuzz::check(again && *again == json);
    }
    fuzz::check(rune::memory::used() == 0);
    return 0;
}
