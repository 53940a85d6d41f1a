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
        for (const auto& [key, value] : v.as<ObjectObj>()->map.entries()) out.fields.emplace_back(key, value);
        std::sort(out.fields.begin(), out.fields.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    } else if (v.is(Kind::Vec)) {
        out.kind = K::List;
        out.items = v.as<VecObj>()->items;
    } else if (v.is(Kind::Tuple)) {
        out.kind = K::Tuple;
        out.items = v.as<TupleObj>()->items;
    } else if (v.is(Kind::String)) {
        out.kind = K::Text;
        out.text = v.as<StringObj>()->s;
    } else if (v.tag() == Tag::Bool) {
        out.kind = K::Bool;
        out.boolean = v.as_bool();
    } else if (v.tag() == Tag::I64 || (v.tag() == Tag::U64 && v.as_u64() <= static_cast<uint64_t>(INT64_MAX))) {
        out.kind = K::Int;
        out.integer = static_cast<int64_t>(v.raw());
    } else if (v.tag() == Tag::F64) {
        out.kind = K::Float;
        out.number = v.as_f64();
    } else if (v.tag() == Tag::Unit) {
        out.kind = K::Unit;
    } else {
        out.kind = K::Other;
        out.text = v.type_name();
    }
    return out;
}

namespace {

std::string float_label(double f) {
    if (std::isnan(f)) return "NaN";
    if (std::isinf(f)) return f < 0 ? "-inf" : "inf";
    if (std::fabs(f) < 1e15 && f == std::trunc(f)) return fmt::format("{:.1f}", f);
    std::string s = fmt::format("{:.4f}", f);
    while (s.back() == '0') s.pop_back();
    return s;
}

bool unprintable(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

std::string text_label(const std::string& s) {
    std::string out = "\"";
    for (size_t pos = 0; pos < s.size();) {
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
    return out + "\"";
}

std::string label_of(const ValueView& view) {
    using K = ValueView::Kind;
    switch (view.kind) {
        case K::Object: return fmt::format("{{{} fields}}", view.fields.size());
        case K::List: return fmt::format("[{}]", view.items.size());
        case K::Tuple: {
            std::string out = "(";
            for (size_t i = 0; i < view.items.size() && i < 4; ++i) {
                if (i) out += ", ";
                ValueView item = value_view(view.items[i]);
                bool container = item.kind == K::Object || item.kind == K::List || item.kind == K::Tuple;
                out += container ? "…" : label_of(item);
            }
            return out + ")";
        }
        case K::Int: return fmt::format("{}", view.integer);
        case K::Float: return float_label(view.number);
        case K::Bool: return view.boolean ? "true" : "false";
        case K::Text: return text_label(view.text);
        case K::Unit: return "()";
        case K::Other: return view.text;
    }
    return {};
}

}  // namespace

std::string value_label(const Value& value) { return label_of(value_view(value)); }

}  // namespace rune
