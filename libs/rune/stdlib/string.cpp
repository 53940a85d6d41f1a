// std::string::String: mutable UTF-8, shared by every handle.
#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "base/text.h"
#include "rune/stdlib/args.h"
#include "rune/stdlib/int_text.h"
#include "rune/stdlib/iterators.h"
#include "rune/stdlib/modules.h"
#include "rune/stdlib/traits.h"
#include "rune/stdlib/unicode.h"

namespace rune::stdlib {
namespace {

// For methods that only read the text. Those that change it go through self_mut.
bool self(Vm& vm, Value* a, StringObj*& s) { return arg_string(vm, a, 0, s); }
// For methods that edit the String in place. write_check must pass before the text is touched,
// because the edit is seen through every handle.
bool self_mut(Vm& vm, Value* a, StringObj*& s) {
    return arg(vm, a, 0, Kind::String, types::String, s) && write_check(vm, a[0]);
}

RUNE_NATIVE(new_string) {
    out = make_string("");
    return true;
}
RUNE_NATIVE(with_capacity) {
    size_t n{};
    if (!arg_index(vm, a, 0, n)) return false;
    // The limit is asked about before reserving, so an oversized request ends as a script error
    // and not as an attempt to allocate.
    if (!memory::fits(n)) return vm.fail(memory::take_breach());
    std::string s;
    s.reserve(n);
    out = make_string(std::move(s));
    return true;
}
RUNE_NATIVE(from) {
    StringObj* s = nullptr;
    if (!arg_string(vm, a, 0, s)) return false;
    // Copies the text, so later edits to either String don't show in the other.
    out = make_string(s->s);
    return true;
}
RUNE_NATIVE(from_utf8) {
    BytesObj* b = nullptr;
    if (!arg(vm, a, 0, Kind::Bytes, types::Bytes, b)) return false;
    // Bad UTF-8 is an ordinary Err value the script can match on; only an argument of the wrong
    // type fails the call. A good buffer is copied, leaving the Bytes as they were.
    if (base::is_valid_utf8(b->bytes)) out = make_ok(make_string(b->bytes));
    else out = make_err(Value::adopt(new OpaqueObj(&types::FromUtf8Error, "invalid utf-8")));
    return true;
}
RUNE_NATIVE(len) {
    StringObj* s = nullptr;
    if (!self(vm, a, s)) return false;
    // Counts bytes, not chars: "é" has length 2.
    out = Value::u64(s->s.size());
    return true;
}
RUNE_NATIVE(is_empty) {
    StringObj* s = nullptr;
    if (!self(vm, a, s)) return false;
    out = Value::boolean(s->s.empty());
    return true;
}
RUNE_NATIVE(capacity) {
    StringObj* s = nullptr;
    if (!self(vm, a, s)) return false;
    out = Value::u64(s->s.capacity());
    return true;
}
RUNE_NATIVE(clear) {
    StringObj* s = nullptr;
    if (!self_mut(vm, a, s)) return false;
    s->s.clear();
    return true;
}
RUNE_NATIVE(reserve) {
    StringObj* s = nullptr;
    size_t n{};
    if (!self_mut(vm, a, s) || !arg_index(vm, a, 1, n)) return false;
    if (!memory::fits(n)) return vm.fail(memory::take_breach());
    // `n` is room beyond the current length, so reserve(5) on a 10-byte String asks for a capacity
    // of at least 15.
    s->s.reserve(s->s.size() + n);
    return true;
}
RUNE_NATIVE(shrink_to_fit) {
    StringObj* s = nullptr;
    if (!self_mut(vm, a, s)) return false;
    // The standard library treats this as a request, so the capacity may stay above the length.
    s->s.shrink_to_fit();
    return true;
}
RUNE_NATIVE(push) {
    StringObj* s = nullptr;
    char32_t c{};
    if (!self_mut(vm, a, s) || !arg_char(vm, a, 1, c)) return false;
    base::append_utf8(s->s, c);
    return true;
}
RUNE_NATIVE(push_str) {
    StringObj* s = nullptr;
    StringObj* t = nullptr;
    if (!self_mut(vm, a, s) || !arg_string(vm, a, 1, t)) return false;
    // `t` can be the same object as `s`, as in s.push_str(s). The copy keeps the appended text
    // apart from the buffer that is growing.
    std::string copy = t->s;
    s->s += copy;
    return true;
}

template <int Mode>  // 0 starts_with, 1 ends_with, 2 contains
bool test(Vm& vm, Value* a, Value& out) {
    StringObj* s = nullptr;
    StringObj* t = nullptr;
    if (!self(vm, a, s) || !arg_string(vm, a, 1, t)) return false;
    // Comparing bytes is enough: in valid UTF-8 a whole-char pattern can't match starting in the
    // middle of another char. An empty pattern passes all three tests.
    bool r = Mode == 0 ? s->s.starts_with(t->s) : Mode == 1 ? s->s.ends_with(t->s) : s->s.find(t->s) != std::string::npos;
    out = Value::boolean(r);
    return true;
}
RUNE_NATIVE(starts_with) { return test<0>(vm, a, out); }
RUNE_NATIVE(ends_with) { return test<1>(vm, a, out); }
RUNE_NATIVE(contains) { return test<2>(vm, a, out); }

// Tells whether byte offset `i` falls between chars. In "é", 0 and 2 are boundaries and 1 is not;
// the end of the text counts, and anything beyond it doesn't.
bool is_boundary(const std::string& s, size_t i) {
    return i == s.size() || (i < s.size() && !base::is_utf8_continuation(s[i]));
}

RUNE_NATIVE(char_at) {
    StringObj* s = nullptr;
    size_t i{};
    if (!self(vm, a, s) || !arg_index(vm, a, 1, i)) return false;
    // The index counts bytes. is_boundary accepts the end of the text, where there is no char to
    // decode, so that case needs its own test. An offset inside a char gives None as well.
    if (i >= s->s.size() || !is_boundary(s->s, i)) return out = make_none(), true;
    out = make_some(Value::character(base::decode_utf8(s->s, i)));
    return true;
}
RUNE_NATIVE(chars) {
    StringObj* s = nullptr;
    if (!self(vm, a, s)) return false;
    out = iter_chars(a[0]);
    return true;
}

// Finds the next match of a char, string or predicate pattern at or after `from`:
// sets [at, at + len). Returns -1 on error, 0 for no match, 1 for a match.
int find_pattern(Vm& vm, const std::string& s, const Value& pat, size_t from, size_t& at, size_t& len) {
    if (pat.is(Kind::String)) {
        const std::string& p = pat.as<StringObj>()->s;
        // An empty pattern matches right at `from` with length 0. A caller stepping by at + len
        // would never advance on it, which is why split treats the empty string separately.
        if (p.empty()) {
            if (from > s.size()) return 0;
            at = from;
            len = 0;
            return 1;
        }
        size_t i = s.find(p, from);
        if (i == std::string::npos) return 0;
        at = i;
        len = p.size();
        return 1;
    }
    // decode_utf8 moves `pos` past the char it reads, so the loop has no step of its own and
    // `start` remembers where the char began. Searching "aéb" for 'é' gives start 1 and pos 3,
    // hence len 2.
    for (size_t pos = from; pos < s.size();) {
        size_t start = pos;
        char32_t c = base::decode_utf8(s, pos);
        bool hit{};
        if (pat.tag() == Tag::Char) {
            hit = c == pat.as_char();
        } else if (pat.is(Kind::Function)) {
            if (!call_predicate(vm, pat, Value::character(c), hit)) return -1;
        } else {
            vm.fail_argument(1, err::expected_type(types::String.name, pat.type_name()));
            return -1;
        }
        if (hit) {
            at = start;
            len = pos - start;
            return 1;
        }
    }
    return 0;
}

// The pieces of a text split at a char or a string, each made when the loop asks for it.
// It keeps a copy of the text, since the pieces never followed later changes to the String.
// A reverse step or a size hint needs every piece that is left: those are made then, at once.
struct SplitIter : IteratorObj {
    std::string text;
    std::string separator;  // a char's UTF-8 or the string; never empty
    // Byte offset in `text` where the next piece begins, just past the last separator found.
    size_t from = 0;
    // Needed besides `from`, because a text that ends in a separator still owes one empty piece
    // when `from` has reached its end.
    bool done = false;
    std::vector<Value> rest;  // the pieces left, once made at once; front at rest_front
    size_t rest_front = 0;
    // Once set, next takes pieces from `rest` instead of scanning, so the front and back steps
    // draw on one list and no piece is given twice.
    bool all_made = false;

    SplitIter(std::string t, std::string sep)
        : IteratorObj(&types::Split), text(std::move(t)), separator(std::move(sep)) {}
    size_t buffer_bytes() const override { return text_bytes(text) + text_bytes(separator) + slot_bytes(rest); }

    // "a,b," split at a comma gives "a" and moves `from` to 2, gives "b" and moves it to 4, then
    // finds no separator and gives the final "". An empty text gives a single empty piece.
    bool next_piece(Value& out) {
        if (done) return false;
        // A one-byte separator (an ASCII char, the common case) is one memchr.
        size_t at = separator.size() == 1 ? text.find(separator[0], from) : text.find(separator, from);
        if (at == std::string::npos) {
            piece_into(out, std::string_view(text).substr(from));
            done = true;
        } else {
            piece_into(out, std::string_view(text).substr(from, at - from));
            from = at + separator.size();
        }
        return true;
    }
    // A String that `out` alone holds (the loop's variable hands over the previous piece, see
    // IterNext) would be freed by the assignment: its object takes the piece instead of a new
    // one, which nothing can tell apart, and a short piece then costs no allocation at all. Not
    // where its text buffer is more than twice what the piece needs, which a piece kept after a
    // long one would go on holding.
    static void piece_into(Value& out, std::string_view piece) {
        // With another handle on the object, rewriting it would change text that someone still
        // holds, hence the count of 1. The capacity of an empty string is the floor of the size
        // test, so even an empty piece, for which twice the size is 0, can reuse a small object.
        if (out.is(Kind::String) && out.heap()->refcount() == 1 && out.heap()->writable() &&
            out.as<StringObj>()->s.capacity() <= std::max(std::string().capacity(), 2 * piece.size())) {
            auto* s = out.as<StringObj>();
            s->s.assign(piece);
            // The object's text changed without a new object being made, so its recorded size has
            // to be brought up to date when a memory limit is on.
            if (memory::limited()) remeasure(s);
            return;
        }
        out = make_string(std::string(piece));
    }
    void make_all() {
        if (all_made) return;
        all_made = true;
        // Goes on from the current `from`, so pieces that next has already handed out are not made
        // again.
        for (Value piece; next_piece(piece);) rest.push_back(std::move(piece));
        // buffer_bytes counts the slots of `rest`, which has just been filled, so the iterator is
        // measured again under a limit.
        if (memory::limited()) measure();
    }
    int next(Vm&, Value& out) override {
        if (!all_made) return next_piece(out) ? 1 : 0;
        // Front and back steps share this end test: next raises rest_front, next_back shortens
        // `rest`, and the iterator is finished when the two meet.
        if (rest_front == rest.size()) return 0;
        out = std::move(rest[rest_front++]);
        return 1;
    }
    bool double_ended() const override { return true; }
    int next_back(Vm&, Value& out) override {
        make_all();
        if (rest_front == rest.size()) return 0;
        out = std::move(rest.back());
        rest.pop_back();
        return 1;
    }
    std::pair<uint64_t, std::optional<uint64_t>> size_hint() const override {
        // The number of pieces isn't known until the text has been split to its end, so this const
        // query fills the list. That changes when the pieces are made, not which ones come out.
        const_cast<SplitIter*>(this)->make_all();
        return {rest.size() - rest_front, rest.size() - rest_front};
    }
    bool exact_size() const override { return true; }
};

// The separator a char or non-empty string pattern splits at; nothing for other patterns.
std::optional<std::string> plain_separator(const Value& pat) {
    // A char is turned into its UTF-8 bytes so that SplitIter has one kind of separator to search
    // for.
    if (pat.tag() == Tag::Char) {
        std::string utf8;
        base::append_utf8(utf8, pat.as_char());
        return utf8;
    }
    // An empty string is left out because SplitIter would find it at `from` each time and never
    // move forward.
    if (pat.is(Kind::String) && !pat.as<StringObj>()->s.empty()) return pat.as<StringObj>()->s;
    return std::nullopt;
}

RUNE_NATIVE(split) {
    StringObj* s = nullptr;
    if (!self(vm, a, s)) return false;
    if (auto separator = plain_separator(a[1])) {
        out = Value::adopt(new SplitIter(s->s, std::move(*separator)));
        return true;
    }
    // A predicate, an empty string, or a pattern of another kind: every piece now, as a
    // predicate's calls (and a wrong pattern's error) always came before the first piece.
    std::string text = s->s;
    std::vector<Value> pieces;
    if (a[1].is(Kind::String)) {
        // As in Rust: "ab".split("") gives "", "a", "b", "".
        pieces.push_back(make_string(""));
        // One piece per char, however many bytes it takes; decode_utf8 advances `pos`.
        for (size_t pos = 0; pos < text.size();) {
            size_t start = pos;
            base::decode_utf8(text, pos);
            pieces.push_back(make_string(text.substr(start, pos - start)));
        }
        pieces.push_back(make_string(""));
    } else {
        size_t from = 0, at, len;
        for (;;) {
            // A predicate runs script code here, which may edit the String. The search works on
            // the copy in `text`, so the offsets stay right.
            int r = find_pattern(vm, text, a[1], from, at, len);
            if (r < 0) return false;
            if (r == 0) break;
            // "a1b" split by a digit predicate matches at 1 with length 1: "a" is stored, `from`
            // becomes 2, and the tail "b" is added after the loop.
            pieces.push_back(make_string(text.substr(from, at - from)));
            from = at + len;
        }
        // The tail is added even when it is empty, so n matches give n + 1 pieces.
        pieces.push_back(make_string(text.substr(from)));
    }
    out = iter_list(&types::Split, std::move(pieces));
    return true;
}

RUNE_NATIVE(split_once) {
    StringObj* s = nullptr;
    if (!self(vm, a, s)) return false;
    size_t at{}, len{};
    int r = find_pattern(vm, s->s, a[1], 0, at, len);
    if (r < 0) return false;
    if (r == 0) return out = make_none(), true;
    // Only the first match counts and it belongs to neither half: "a=b=c" at '=' gives ("a",
    // "b=c").
    out = make_some(make_tuple({make_string(s->s.substr(0, at)), make_string(s->s.substr(at + len))}));
    return true;
}

RUNE_NATIVE(trim) {
    StringObj* s = nullptr;
    if (!self(vm, a, s)) return false;
    // The trimmed text is copied into a new String; the receiver keeps its spaces.
    out = make_string(std::string(base::trim_unicode(s->s)));
    return true;
}
RUNE_NATIVE(trim_end) {
    StringObj* s = nullptr;
    if (!self(vm, a, s)) return false;
    out = make_string(std::string(base::trim_unicode_end(s->s)));
    return true;
}

RUNE_NATIVE(replace) {
    StringObj* s = nullptr;
    StringObj* from = nullptr;
    StringObj* to = nullptr;
    if (!self(vm, a, s) || !arg_string(vm, a, 1, from) || !arg_string(vm, a, 2, to)) return false;
    const std::string& src = s->s;
    const std::string& f = from->s;
    std::string r;
    // An empty pattern can't use the search loop below: it would match at `pos` forever. Here "ab"
    // with "-" becomes "-a-b-".
    if (f.empty()) {
        // Like Rust: the replacement goes between every char and at both ends.
        size_t pos = 0;
        r += to->s;
        while (pos < src.size()) {
            size_t start = pos;
            base::decode_utf8(src, pos);
            r += src.substr(start, pos - start) + to->s;
        }
    } else {
        size_t pos = 0;
        // `pos` jumps past each match, so matches don't overlap and inserted text is never
        // searched: replacing "aa" with "b" in "aaa" gives "ba".
        for (size_t i; (i = src.find(f, pos)) != std::string::npos; pos = i + f.size()) r += src.substr(pos, i - pos) + to->s;
        // Adds what follows the last match, or the whole text if there was none.
        r += src.substr(pos);
    }
    out = make_string(std::move(r));
    return true;
}

template <bool Upper>
bool change_case(Vm& vm, Value* a, Value& out) {
    StringObj* s = nullptr;
    if (!self(vm, a, s)) return false;
    out = make_string(Upper ? base::upper_case(s->s) : base::lower_case(s->s));
    return true;
}
RUNE_NATIVE(to_lowercase) { return change_case<false>(vm, a, out); }
RUNE_NATIVE(to_uppercase) { return change_case<true>(vm, a, out); }

RUNE_NATIVE(get) {
    StringObj* s = nullptr;
    if (!self(vm, a, s)) return false;
    // An argument that isn't a range fails the call, while a range that can't be sliced gives None
    // below.
    if (!a[1].is(Kind::Range)) return type_error(vm, 1, types::Range, a[1]);
    Value r;
    if (!ops::index_get(vm, a[0], a[1], r)) {
        // An invalid slice is None here rather than a panic.
        out = make_none();
        return true;
    }
    out = make_some(std::move(r));
    return true;
}

// Text that isn't an i64 gives an Err value for the script to handle; only a bad receiver fails
// the call.
RUNE_NATIVE(parse_i64) {
    StringObj* s = nullptr;
    if (!self(vm, a, s)) return false;
    if (const std::optional<int64_t> v = parse_int_text<int64_t>(s->s)) vm.recycled().ok(out, Value::i64(*v));
    else out = make_err(Value::adopt(new OpaqueObj(&types::ParseIntError, "invalid digit found in string")));
    return true;
}

RUNE_NATIVE(parse_f64) {
    StringObj* s = nullptr;
    if (!self(vm, a, s)) return false;
    const std::string& t = s->s;
    double v = 0;
    std::string_view body(t);
    // std::from_chars accepts a minus sign but not a plus, so a leading plus is dropped first.
    if (body.starts_with('+')) body.remove_prefix(1);
    // The lowercased copy is used only to recognise the special words in whatever case; the number
    // itself is parsed from `body`. "-Infinity" sets `negative` and leaves the word "infinity".
    std::string lower = base::to_lower_ascii(body);
    bool negative = lower.starts_with('-');
    std::string_view word = std::string_view(lower).substr(negative ? 1 : 0);
    if (word == "inf" || word == "infinity") return out = make_ok(Value::f64(negative ? -INFINITY : INFINITY)), true;
    if (word == "nan") return out = make_ok(Value::f64(NAN)), true;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    // from_chars stops at the first character it can't use and still reports success, so the end
    // is compared too: "1.5x" stops before the x and becomes an Err.
    if (body.empty() || ec != std::errc() || end != body.data() + body.size())
        out = make_err(Value::adopt(new OpaqueObj(&types::ParseFloatError, "invalid float literal")));
    else out = make_ok(Value::f64(v));
    return true;
}

RUNE_NATIVE(parse_char) {
    StringObj* s = nullptr;
    if (!self(vm, a, s)) return false;
    size_t pos = 0;
    if (!s->s.empty()) {
        char32_t c = base::decode_utf8(s->s, pos);
        // The text is a char only if decoding the first one consumes all of it: "é" ends at 2 of 2
        // bytes, while "ab" ends at 1 of 2 and gives an Err. An empty text skips the decoding.
        if (pos == s->s.size()) return out = make_ok(Value::character(c)), true;
    }
    out = make_err(Value::adopt(new OpaqueObj(&types::ParseCharError, "invalid char")));
    return true;
}

RUNE_NATIVE(as_bytes) {
    StringObj* s = nullptr;
    if (!self(vm, a, s)) return false;
    // The Bytes get their own copy. `into_bytes` is registered to this same function, so the
    // receiver keeps its text there too.
    out = make_bytes(s->s);
    return true;
}

// Builds the hash for one type argument of `parse`, so the three natives registered under that
// name are told apart by their target type.
Hash parse_hash(const TypeInfo& t) { return hash_with_params(hash_ident("parse"), {t.hash}); }

}  // namespace

void install_string(ContextBuilder& cx) {
    const TypeInfo& S = types::String;
    ModuleBuilder m = cx.module("std::string");
    m.associated(S, "new", 0, new_string).associated(S, "with_capacity", 1, with_capacity);
    // Some names share a native: `from_str` with `from`, `reserve_exact` with `reserve`,
    // `split_str` with `split`. A change to one of those functions changes both names.
    m.associated(S, "from", 1, from).associated(S, "from_str", 1, from).associated(S, "from_utf8", 1, from_utf8);
    m.method(S, "len", 1, len).method(S, "is_empty", 1, is_empty).method(S, "capacity", 1, capacity);
    m.self_contained(S, {"len", "is_empty"});
    m.inline_method(S, "len", InlineMethod::StringLen).inline_method(S, "is_empty", InlineMethod::StringIsEmpty);
    m.method(S, "clear", 1, clear).method(S, "reserve", 2, reserve).method(S, "reserve_exact", 2, reserve);
    m.method(S, "shrink_to_fit", 1, shrink_to_fit).method(S, "push", 2, push).method(S, "push_str", 2, push_str);
    m.method(S, "starts_with", 2, starts_with).method(S, "ends_with", 2, ends_with).method(S, "contains", 2, contains);
    m.method(S, "char_at", 2, char_at).method(S, "chars", 1, chars).method(S, "split", 2, split);
    m.method(S, "split_str", 2, split).method(S, "split_once", 2, split_once).method(S, "trim", 1, trim);
    m.method(S, "trim_end", 1, trim_end).method(S, "replace", 3, replace);
    m.method(S, "to_lowercase", 1, to_lowercase).method(S, "to_uppercase", 1, to_uppercase).method(S, "get", 2, get);
    m.method(S, "parse", parse_hash(types::I64), 1, parse_i64);
    m.method(S, "parse", parse_hash(types::F64), 1, parse_f64);
    m.method(S, "parse", parse_hash(types::Char), 1, parse_char);
    m.method(S, "as_bytes", 1, as_bytes).method(S, "into_bytes", 1, as_bytes);
    install_comparisons(m, S, true);
    install_clone(m, S);
}

}  // namespace rune::stdlib
