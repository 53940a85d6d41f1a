/*
 * Turns values into text in a display and a debug form, and applies format specs on top.
 * format_value bounds the width and precision, makes the text through display, debug or an integer
 * base, and then pads it. Display may call a native protocol and so can fail through the VM; debug
 * reports no failure and walks nested values with DebugWriter, whose stack of open objects cuts
 * cycles and bounds the depth. Both float forms share one layout and differ only in when they turn
 * to scientific notation. Results are appended to the caller's string.
 */
#include "rune/value_format.h"

#include <charconv>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "rune/objects.h"
#include "rune/ops.h"
#include "rune/ops_native.h"
#include "rune/unit.h"
#include "rune/value_walk.h"
#include "rune/vm.h"

namespace rune {
namespace {

// The decimal text of an integer, which templates build in loops: without a formatting
// library's parsing and its temporary string.
template <typename Int>
void append_decimal(std::string& out, Int n) {
    // The longest 64-bit decimal takes 20 characters (a sign and 19 digits, or 20 digits), so
    // to_chars cannot run out of room and `ec` needs no test.
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    // By count, not by iterators: the iterator form goes through replace().
    out.append(buf, static_cast<size_t>(end - buf));
}

// Shortest round-trip digits of a finite, non-zero magnitude: digits and the decimal
// exponent of the first digit (value = d.ddd * 10^exp).
void shortest(double f, std::string& digits, int& exp) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
    std::string_view s(buf, static_cast<size_t>(end - buf));
    // For 1500.0 the text is `1.5e+03`: the part before the `e` gives the digits `15`, the part
    // after it the exponent 3, since stoi accepts the plus sign and the leading zero.
    size_t e = s.find('e');
    digits.clear();
    for (char c : s.substr(0, e))
        if (c != '.') digits += c;
    exp = std::stoi(std::string(s.substr(e + 1)));
}

std::string layout(double f, bool scientific_rule_debug) {
    if (std::isnan(f)) return "NaN";
    if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
    // signbit, not a comparison with zero, so that negative zero keeps its sign and prints as
    // `-0.0`. NaN has returned by now and never shows one.
    std::string sign = std::signbit(f) ? "-" : "";
    double a = std::fabs(f);
    if (a == 0) return sign + "0.0";
    std::string d;
    int exp;
    shortest(a, d, exp);
    int n = static_cast<int>(d.size());
    int kk = exp + 1;  // digits before the decimal point
    // Both rules go scientific from 1e16 up, but differ at the small end: 0.00001 has exp -5 and
    // kk -4, so display writes `0.00001`, while debug, with its bound at 1e-4, writes `1e-5`.
    bool scientific = scientific_rule_debug ? (a < 1e-4 || a >= 1e16) : !(kk > -5 && kk <= 16);
    if (scientific) {
        std::string mant = n == 1 ? d : d.substr(0, 1) + "." + d.substr(1);
        return fmt::format("{}{}e{}", sign, mant, exp);
    }
    // The three plain layouts by where the point falls: 1500 (digits `15`, kk 4) gets two zeros
    // and `.0`; 12.5 (digits `125`, kk 2) is split after two digits; 0.05 (digit `5`, kk -1) gets
    // one zero after `0.`.
    if (kk >= n) return sign + d + std::string(static_cast<size_t>(kk - n), '0') + ".0";
    if (kk > 0) return sign + d.substr(0, static_cast<size_t>(kk)) + "." + d.substr(static_cast<size_t>(kk));
    return sign + "0." + std::string(static_cast<size_t>(-kk), '0') + d;
}

// Only the quote that delimits the literal is escaped: the double one when `in_string`, else the
// single one.
void escape_char(char32_t c, std::string& out, bool in_string) {
    switch (c) {
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        case '\\': out += "\\\\"; return;
        case '\0': out += "\\0"; return;
        case '"':
            out += in_string ? "\\\"" : "\"";
            return;
        case '\'':
            out += in_string ? "'" : "\\'";
            return;
        default: break;
    }
    if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) {
        out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
        return;
    }
    base::append_utf8(out, c);
}

void debug_string(std::string_view s, std::string& out) {
    out += '"';
    // decode_utf8 moves `pos` past what it read, which is what ends the loop.
    size_t pos = 0;
    while (pos < s.size()) escape_char(base::decode_utf8(s, pos), out, true);
    out += '"';
}

// `write` prints inline values itself and guards heap ones before handing them to `heap`, which
// comes back to `write` for each child. A new container kind must do the same, or a cycle through
// it would recurse without end.
struct DebugWriter {
    std::string& out;
    std::vector<const Heap*> open;  // containers being written, to cut cycles

    template <typename Items>
    void seq(const Items& items, const char* lo, const char* hi) {
        out += lo;
        for (size_t i = 0; i < items.size(); ++i) {
            if (i) out += ", ";
            write(items[i]);
        }
        out += hi;
    }

    void write(const Value& v) {
        switch (v.tag()) {
            case Tag::Empty: out += "<empty>"; return;
            case Tag::Unit: out += "()"; return;
            case Tag::Bool: out += v.as_bool() ? "true" : "false"; return;
            case Tag::Char:
                out += '\'';
                escape_char(v.as_char(), out, false);
                out += '\'';
                return;
            case Tag::I64: append_decimal(out, v.as_i64()); return;
            case Tag::U64: append_decimal(out, v.as_u64()); return;
            case Tag::F64: out += float_debug(v.as_f64()); return;
            case Tag::Type: out += fmt::format("Type({})", hash_text(v.as_hash())); return;
            case Tag::Hash: out += fmt::format("Hash({})", hash_text(v.as_hash())); return;
            case Tag::Ordering: {
                Ordering o = v.as_ordering();
                out += o == Ordering::Less ? "Less" : o == Ordering::Equal ? "Equal" : "Greater";
                return;
            }
            case Tag::Heap: break;
        }
        const Heap* h = v.heap();
        // Past the depth bound the rest is elided like a cycle, so deep values still print.
        if (open.size() >= kMaxValueDepth) {
            out += "...";
            return;
        }
        // Only the ancestors of the value are searched, so an object held twice by one vector
        // prints in full both times, while a vector holding itself prints `[...]`. The depth bound
        // above also limits this linear search.
        for (const Heap* p : open)
            if (p == h) {
                out += "...";
                return;
            }
        // Pushed and popped around the call because `heap` returns from many places; an entry left
        // behind would make a later sibling that is the same object print as a cycle.
        open.push_back(h);
        heap(v);
        open.pop_back();
    }

    void heap(const Value& v) {
        switch (v.heap()->kind) {
            case Kind::String: debug_string(v.as<StringObj>()->s, out); return;
            case Kind::Bytes: {
                out += '[';
                const std::string& b = v.as<BytesObj>()->bytes;
                // The cast makes each byte print as a number from 0 to 255; a plain char would
                // print as a character.
                for (size_t i = 0; i < b.size(); ++i) out += fmt::format("{}{}", i ? ", " : "", static_cast<unsigned char>(b[i]));
                out += ']';
                return;
            }
            case Kind::Vec: seq(v.as<VecObj>()->items, "[", "]"); return;
            case Kind::VecDeque: seq(v.as<VecDequeObj>()->items, "[", "]"); return;
            case Kind::Tuple: seq(v.as<TupleObj>()->items, "(", ")"); return;
            case Kind::Object: {
                out += '{';
                bool first = true;
                for (const ObjectField& e : v.as<ObjectObj>()->map.entries()) {
                    if (!first) out += ", ";
                    first = false;
                    // Object keys are strings and print quoted and escaped; the keys of a HashMap
                    // are values and go through `write`.
                    debug_string(e.key(), out);
                    out += ": ";
                    write(e.value());
                }
                out += '}';
                return;
            }
            case Kind::Option:
            case Kind::Result: {
                auto* o = v.as<VariantObj>();
                // `ok` tells the two variants apart for both kinds. A None returns before its
                // `value` is looked at; Some, Ok and Err each print theirs.
                if (v.is(Kind::Option) && !o->ok) {
                    out += "None";
                    return;
                }
                out += v.is(Kind::Option) ? "Some(" : (o->ok ? "Ok(" : "Err(");
                write(o->value);
                out += ')';
                return;
            }
            case Kind::Struct: {
                auto* s = v.as<StructObj>();
                if (s->record->type.hash == types::GeneratorState.hash && s->fields.size() == 1) {
                    // Resume results print as the bare variant: `Yielded(1)`, `Complete(5)`.
                    const std::string& name = s->record->type.name;
                    // Keeps what follows the last colon of the path. With no colon rfind gives
                    // npos, and npos + 1 wraps to 0, so the whole name stays.
                    out += name.substr(name.rfind(':') + 1);
                    out += '(';
                    write(s->fields[0]);
                    out += ')';
                    return;
                }
                // A shape that is neither Tuple nor Named prints as the name alone. The others
                // give `P (1, 2)` and `P {x: 1, y: 2}`.
                out += s->record->type.name;
                if (s->record->shape == TypeRecord::Shape::Tuple) {
                    out += ' ';
                    seq(s->fields, "(", ")");
                } else if (s->record->shape == TypeRecord::Shape::Named) {
                    out += " {";
                    for (size_t i = 0; i < s->fields.size(); ++i) {
                        if (i) out += ", ";
                        // The record's field names and the object's values are matched by index,
                        // so the record needs a name for every value held.
                        out += s->record->fields[i] + ": ";
                        write(s->fields[i]);
                    }
                    out += '}';
                }
                return;
            }
            case Kind::HashMap: {
                out += '{';
                bool first = true;
                for (const auto& [k, x] : v.as<HashMapObj>()->map.entries()) {
                    if (!first) out += ", ";
                    first = false;
                    write(k);
                    out += ": ";
                    write(x);
                }
                out += '}';
                return;
            }
            case Kind::HashSet: {
                out += '{';
                bool first = true;
                for (const auto& e : v.as<HashSetObj>()->map.entries()) {
                    if (!first) out += ", ";
                    first = false;
                    // The set is stored as a map, so its element is the entry's key and the other
                    // half is not printed.
                    write(e.first);
                }
                out += '}';
                return;
            }
            case Kind::Function: {
                auto* f = v.as<FunctionObj>();
                if (f->native) out += fmt::format("native function ({})", fmt::ptr(f->native));
                else out += fmt::format("dynamic function (at: 0x{:x})", f->function);
                return;
            }
            case Kind::Generator:
                out += fmt::format("Generator {{ completed: {} }}", v.as<GeneratorObj>()->completed);
                return;
            case Kind::Native: {
                const NativeType* t = native_type_of(v);
                // An object borrowed exclusively is being changed: print it opaquely.
                if (t->debug && v.heap()->readable()) return t->debug(*v.heap(), out);
                // This is also the form for a native type that supplies no debug function.
                out += fmt::format("<{} object at {}>", v.type_name(), fmt::ptr(v.heap()));
                return;
            }
            case Kind::Opaque:
                // A parse error shows its reason; an address would differ from run to run.
                out += v.type_name();
                out += '(';
                debug_string(v.as<OpaqueObj>()->text, out);
                out += ')';
                return;
            // Range, Iterator and GeneratorState objects end here, printed by type name and
            // address.
            default: out += fmt::format("<{} object at {}>", v.type_name(), fmt::ptr(v.heap())); return;
        }
    }
};

void pad(std::string text, const FormatSpec& spec, std::string& out) {
    // Width is measured in code points, not bytes: `é` takes two bytes but counts as one.
    // Combining marks count separately.
    size_t pos = 0, chars = 0;
    while (pos < text.size()) base::decode_utf8(text, pos), ++chars;
    // Width is a minimum: text that already reaches it goes out whole, never cut.
    if (chars >= spec.width) {
        out += text;
        return;
    }
    size_t fill = spec.width - chars;
    std::string f;
    // The fill may be any code point, so it is encoded once and repeated as a string.
    base::append_utf8(f, spec.fill);
    auto repeat = [&](size_t n) {
        for (size_t i = 0; i < n; ++i) out += f;
    };
    switch (spec.align) {
        case FormatSpec::Align::Default:
        case FormatSpec::Align::Left: out += text, repeat(fill); break;
        case FormatSpec::Align::Right: repeat(fill), out += text; break;
        // An odd remainder goes to the right: a fill of 5 puts 2 before the text and 3 after it.
        case FormatSpec::Align::Center: repeat(fill / 2), out += text, repeat(fill - fill / 2); break;
    }
}

}  // namespace

std::string float_display(double f) { return layout(f, false); }
std::string float_debug(double f) { return layout(f, true); }

// Tries the inline scalars, then strings, then the native DISPLAY_FMT protocol, and fails for
// whatever has none of these. `out` is appended to only on the successful paths.
bool display(Vm& vm, const Value& v, std::string& out) {
    switch (v.tag()) {
        case Tag::Bool: out += v.as_bool() ? "true" : "false"; return true;
        case Tag::Char: base::append_utf8(out, v.as_char()); return true;
        case Tag::I64: append_decimal(out, v.as_i64()); return true;
        case Tag::U64: append_decimal(out, v.as_u64()); return true;
        case Tag::F64: out += float_display(v.as_f64()); return true;
        default: break;
    }
    if (v.is(Kind::String)) {
        if (!ops::check_read(vm, v)) return false;
        out += v.as<StringObj>()->s;
        return true;
    }
    if (const NativeEntry* e = ops::native_protocol(v, Protocol::DisplayFmt)) {
        Value r;
        if (!ops::call_protocol(vm, *e, v, nullptr, r)) return false;
        // The protocol must hand back a String; any other result is a type error naming what came
        // instead.
        if (!r.is(Kind::String)) return vm.fail(err::expected_type(types::String.name, r.type_name()));
        out += r.as<StringObj>()->s;
        return true;
    }
    return vm.fail(err::missing_protocol("DISPLAY_FMT", v.type_name()));
}

// The flag reaches only a float that is itself the value: with it 0.00001 prints as `0.00001`, but
// inside a vector still as `[1e-5]`.
void debug(const Value& v, std::string& out, bool bare_float_as_display) {
    if (bare_float_as_display && v.tag() == Tag::F64) {
        out += float_display(v.as_f64());
        return;
    }
    DebugWriter{out, {}}.write(v);
}

std::string format_count_error(std::string_view what, std::string_view count) {
    return fmt::format("{} `{}` is too large, at most {} is supported", what, count, kMaxFormatCount);
}

bool format_value(Vm& vm, const Value& v, const FormatSpec& spec, std::string& out) {
    using T = FormatSpec::Type;
    // The compiler refuses such specs; a spec built some other way is held to the same bound.
    auto too_large = [&](std::string_view what, uint32_t count) {
        return vm.fail(VmError{ErrorKind::Other, format_count_error(what, std::to_string(count)), {}, {}});
    };
    // Checked before any text is made, since both numbers decide how much is built below.
    if (spec.width > kMaxFormatCount) return too_large("width", spec.width);
    if (spec.precision && *spec.precision > kMaxFormatCount) return too_large("precision", *spec.precision);
    bool number = v.tag() == Tag::I64 || v.tag() == Tag::U64 || v.tag() == Tag::F64;
    // Units, bools, containers and other values ignore width, fill, sign and zero flags: their
    // text goes out as it is.
    bool paddable = number || v.tag() == Tag::Char || v.is(Kind::String);
    std::string text;
    switch (spec.type) {
        case T::LowerHex:
        case T::UpperHex:
        case T::Binary:
        case T::Pointer: {
            if (v.tag() != Tag::I64) return vm.fail(err::not_formattable());
            // A negative integer shows its two's complement bits, without a minus sign: -1 in hex
            // is sixteen `f` digits.
            auto bits = static_cast<uint64_t>(v.as_i64());
            const char* prefix = spec.type == T::Binary ? "0b" : "0x";
            // A pointer always carries its prefix; hex and binary do only in the alternate form.
            if (spec.type == T::Pointer || spec.alternate) text = prefix;
            if (spec.type == T::Binary) text += fmt::format("{:b}", bits);
            else if (spec.type == T::UpperHex) text += fmt::format("{:X}", bits);
            else text += fmt::format("{:x}", bits);
            break;
        }
        case T::Display:
        case T::Debug:
            // Precision applies to floats alone, alike for display and debug: 2.5 at precision 2
            // gives `2.50`. For other values it is ignored.
            if (v.tag() == Tag::F64 && spec.precision) {
                text = fmt::format("{:.{}f}", v.as_f64(), *spec.precision);
            } else if (spec.type == T::Display) {
                // The text is built apart from `out`, so a failure here leaves the caller's string
                // as it was, and the padding can measure the text alone.
                if (!display(vm, v, text)) return false;
            } else {
                debug(v, text, true);
            }
            break;
    }
    if (!paddable) {
        out += text;
        return true;
    }
    // The width is the script's to choose: padding beyond the memory limit fails before it
    // is built, as a too-large capacity does.
    const uint64_t fill_bytes = spec.fill < 0x80 ? 1 : spec.fill < 0x800 ? 2 : spec.fill < 0x10000 ? 3 : 4;
    // The check takes the whole width times the fill's UTF-8 length, an upper bound on the
    // padding: width 1000 with a three-byte fill asks for 3000 bytes, whatever the text already
    // covers.
    if (spec.width > text.size() && !memory::fits(uint64_t{spec.width} * fill_bytes))
        return vm.fail(memory::take_breach());
    // The sign is read from the text, not the value, so that negative zero, shown as `-0.0`, gets
    // no plus in front.
    bool negative = !text.empty() && text[0] == '-';
    if (number && spec.plus && !negative) text = "+" + text;
    // Zeros go between sign and digits, so -5 at width 4 becomes `-005`. This returns before
    // `pad`, so the spec's fill and alignment play no part. Counting bytes is enough here, as a
    // number's text is ASCII.
    if (number && spec.zero) {
        size_t sign = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
        if (text.size() < spec.width) text.insert(sign, spec.width - text.size(), '0');
        out += text;
        return true;
    }
    pad(std::move(text), spec, out);
    return true;
}

}  // namespace rune
