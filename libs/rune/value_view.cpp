/*
 * Turns a script value into what an inspector shows: a view one level deep, or a label on one
 * line. value_view tests the kinds in turn and fills the parts of the view that belong to the kind
 * found. value_label writes containers and strings straight from the heap object, and goes through
 * value_view for the scalars and the remaining kinds.
 */
#include "rune/value_view.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/text.h"
#include "rune/objects.h"

namespace rune {

ValueView value_view(const Value& v) {
    using K = ValueView::Kind;
    ValueView out;
    if (v.is(Kind::Object)) {
        out.kind = K::Object;
        for (const ObjectField& e : v.as<ObjectObj>()->map.entries()) out.fields.emplace_back(e.key(), e.value());
        // The map yields insertion order. Strings compare by unsigned bytes, so "Z" sorts before
        // "a", and names starting with a non-ASCII character come after the ASCII ones.
        std::sort(out.fields.begin(), out.fields.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    } else if (v.is(Kind::Vec)) {
        out.kind = K::List;
        out.items = v.as<VecObj>()->items;
    } else if (v.is(Kind::Tuple)) {
        out.kind = K::Tuple;
        out.items.assign(v.as<TupleObj>()->items.begin(), v.as<TupleObj>()->items.end());
    } else if (v.is(Kind::String)) {
        out.kind = K::Text;
        out.text = v.as<StringObj>()->s;
    } else if (v.tag() == Tag::Bool) {
        out.kind = K::Bool;
        out.boolean = v.as_bool();
    } else if (v.tag() == Tag::I64 || (v.tag() == Tag::U64 && v.as_u64() <= static_cast<uint64_t>(INT64_MAX))) {
        // A U64 gets here up to 9223372036854775807, where its raw bits mean the same number as an
        // I64. One more and it falls through to Other, which shows the type name.
        out.kind = K::Int;
        out.integer = static_cast<int64_t>(v.raw());
    } else if (v.tag() == Tag::F64) {
        out.kind = K::Float;
        out.number = v.as_f64();
    } else if (v.tag() == Tag::Unit) {
        out.kind = K::Unit;
    } else {
        out.kind = K::Other;
        // Kinds without a shape of their own in the view, such as Option or Bytes, are shown by
        // type name.
        out.text = v.type_name();
    }
    return out;
}

namespace {

std::string float_label(double f) {
    if (std::isnan(f)) return "NaN";
    if (std::isinf(f)) return f < 0 ? "-inf" : "inf";
    // Whole numbers keep one decimal so that they still read as floats: 3 becomes "3.0", not "3".
    if (std::fabs(f) < 1e15 && f == std::trunc(f)) return fmt::format("{:.1f}", f);
    // Four decimals are written and the trailing zeros dropped: 2.5 goes from "2.5000" to "2.5",
    // and 0.123456 becomes "0.1235".
    std::string s = fmt::format("{:.4f}", f);
    while (s.back() == '0') s.pop_back();
    return s;
}

// The two ranges are the control characters below the space, and DEL with the C1 controls.
bool unprintable(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

// Past kLabelTextBytes a string is cut at a character boundary and marked with "…", so that
// a huge string costs a row no more than a long line.
std::string text_label(std::string_view s) {
    std::string out = "\"";
    size_t end = s.size();
    if (end > kLabelTextBytes) {
        // If a three-byte character fills bytes 999 to 1001, byte 1000 is a continuation byte, so
        // end steps back to 999 and the whole character is left out.
        end = kLabelTextBytes;
        while (end > 0 && base::is_utf8_continuation(s[end])) --end;
    }
    // decode_utf8 moves pos past the character it reads, so the loop has no step of its own.
    for (size_t pos = 0; pos < end;) {
        char32_t c = base::decode_utf8(s, pos);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case 0: out += "\\0"; break;
            default:
                if (unprintable(c)) out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
                else base::append_utf8(out, c);
        }
    }
    if (end < s.size()) out += "…";
    return out + "\"";
}

bool is_container(const Value& v) { return v.is(Kind::Object) || v.is(Kind::Vec) || v.is(Kind::Tuple); }

}  // namespace

// Straight from the value rather than through its view: a label is drawn for every visible
// row every frame, so it must not copy a long string or sort a big object's names.
std::string value_label(const Value& v) {
    if (v.is(Kind::Object)) return fmt::format("{{{} fields}}", v.as<ObjectObj>()->map.entries().size());
    if (v.is(Kind::Vec)) return fmt::format("[{}]", v.as<VecObj>()->items.size());
    if (v.is(Kind::Tuple)) {
        const InlineValues& items = v.as<TupleObj>()->items;
        std::string out = "(";
        for (size_t i = 0; i < items.size() && i < 4; ++i) {
            if (i) out += ", ";
            // Nested containers become "…" instead of recursing, which bounds the work for values
            // of any depth: (1, "a", [2]) gives (1, "a", …).
            out += is_container(items[i]) ? "…" : value_label(items[i]);
        }
        return out + ")";
    }
    if (v.is(Kind::String)) return text_label(v.as<StringObj>()->s);
    // Containers and strings have returned by now, so the view copies at most a type name.
    const ValueView view = value_view(v);
    using K = ValueView::Kind;
    switch (view.kind) {
        case K::Int: return fmt::format("{}", view.integer);
        case K::Float: return float_label(view.number);
        case K::Bool: return view.boolean ? "true" : "false";
        case K::Unit: return "()";
        default: return view.text;  // Other: the type name
    }
}

}  // namespace rune
