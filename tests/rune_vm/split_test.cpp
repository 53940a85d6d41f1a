// `split` made lazy: the same pieces in both directions for every kind of separator, and
// HashMaps of the pieces.
#include <fmt/format.h>

#include "compiled.h"

namespace rune::testing {
namespace {

constexpr std::string_view kSplits = R"(
use std::collections::HashMap;
pub fn pieces(s, p) { s.split(p).collect::<Vec>() }
pub fn backwards(s, p) { s.split(p).rev().collect::<Vec>() }
pub fn counted(s, p) { s.split(p).len() }
pub fn both_ends(s, p) { let it = s.split(p); let a = it.next(); let b = it.next_back(); (a, b, it.collect::<Vec>()) }
pub fn by_predicate(s) { s.split(|c| c == ',').collect::<Vec>() }
pub fn pieces_at(s, p) { s.split(|c| c == p).collect::<Vec>() }
pub fn backwards_at(s, p) { s.split(|c| c == p).rev().collect::<Vec>() }
pub fn counted_at(s, p) { s.split(|c| c == p).len() }
pub fn changed(s) { let out = []; for w in s.split(',') { w.push_str("!"); out.push(w); } out }
pub fn last_kept(s) { let keep = ""; for w in s.split(',') { keep = w; } keep }
pub fn captured(s) { let fs = []; for w in s.split(',') { fs.push(|| w); } fs.iter().map(|f| f()).collect::<Vec>() }
pub fn borrowed(s) { let out = []; for w in s.split(',') { let it = w.chars(); it.next(); out.push(it); } out.iter().map(|it| it.collect::<String>()).collect::<Vec>() }
pub fn nested(s) { let out = []; for a in s.split(',') { for b in a.split('-') { out.push(b.len()); } } out }
pub fn kept(s, p) { let v = []; for w in s.split(p) { if w.starts_with("k") { v.push(w); } } v }
pub fn kept_at(s, p) { let v = []; for w in s.split(|c| c == p) { if w.starts_with("k") { v.push(w); } } v }
pub fn partly(s, p) { let it = s.split(p); it.next(); it }
pub fn last(it) { it.next_back() }
pub fn snapshot(s) { let it = s.split(','); s.push_str(",x"); it.collect::<Vec>() }
pub fn words(s) {
    let m = HashMap::new();
    for w in s.split(' ') { m.insert(w, m.get(w).unwrap_or(0) + 1); }
    let k = m.keys().collect::<Vec>();
    k.sort();
    k.iter().map(|w| `${w}=${m.get(w).unwrap()}`).collect::<Vec>()
}
)";

TEST(Split, EverySeparatorKindGivesThePiecesInBothDirections) {
    auto unit = compile_text("split.rn", kSplits);
    ASSERT_TRUE(unit);
    struct Case {
        std::string text;
        Value separator;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"a,b,,c,", Value::character(','), {"a", "b", "", "c", ""}},
        {"", Value::character(','), {""}},
        {",", Value::character(','), {"", ""}},
        {"héllo wörld", Value::character(U'ö'), {"héllo w", "rld"}},
        {"a--b----", str("--"), {"a", "b", "", ""}},
        {"aaa", str("aa"), {"", "a"}},
        {"abc", str("x"), {"abc"}},
        {"ab", str(""), {"", "a", "b", ""}},
    };
    for (const Case& c : cases) {
        std::string forward = "[", backward = "[";
        for (size_t k = 0; k < c.pieces.size(); ++k) {
            forward += fmt::format("{}\"{}\"", k ? ", " : "", c.pieces[k]);
            backward += fmt::format("{}\"{}\"", k ? ", " : "", c.pieces[c.pieces.size() - 1 - k]);
        }
        const std::string what = c.text + " by " + debug_text(c.separator);
        EXPECT_EQ(run(unit, "pieces", {str(c.text), c.separator}).text, forward + "]") << what;
        EXPECT_EQ(run(unit, "backwards", {str(c.text), c.separator}).text, backward + "]") << what;
        EXPECT_EQ(run(unit, "counted", {str(c.text), c.separator}).text, std::to_string(c.pieces.size())) << what;
        // A predicate that holds for the char splits where the char does.
        if (c.separator.tag() != Tag::Char) continue;
        EXPECT_EQ(run(unit, "pieces_at", {str(c.text), c.separator}).text, forward + "]") << what;
        EXPECT_EQ(run(unit, "backwards_at", {str(c.text), c.separator}).text, backward + "]") << what;
        EXPECT_EQ(run(unit, "counted_at", {str(c.text), c.separator}).text, std::to_string(c.pieces.size())) << what;
    }
    EXPECT_EQ(run(unit, "both_ends", {str("a,b,c,d"), Value::character(',')}).text, R"((Some("a"), Some("d"), ["b", "c"]))");
    EXPECT_EQ(run(unit, "both_ends", {str("a"), Value::character(',')}).text, R"((Some("a"), None, []))");
}

TEST(Split, PredicatesOtherPatternsAndLaterChangesBehaveAsBefore) {
    auto unit = compile_text("split.rn", kSplits);
    ASSERT_TRUE(unit);
    EXPECT_EQ(run(unit, "by_predicate", {str("x,,y")}).text, R"(["x", "", "y"])");
    EXPECT_EQ(run(unit, "snapshot", {str("a,b")}).text, R"(["a", "b"])");
    EXPECT_EQ(run(unit, "pieces", {str(""), i(5)}).text, R"([""])");
    EXPECT_EQ(run(unit, "pieces", {str("a"), i(5)}).text, "error: Expected type `::std::string::String` but found `::std::i64`");
}

// The loop's variable hands its String back for the next piece only when nothing else holds it:
// a piece changed, kept, captured or borrowed is still its own.
TEST(Split, APieceKeptChangedCapturedOrBorrowedStaysAsItWas) {
    auto unit = compile_text("split.rn", kSplits);
    ASSERT_TRUE(unit);
    EXPECT_EQ(run(unit, "changed", {str("a,bb,,c")}).text, R"(["a!", "bb!", "!", "c!"])");
    EXPECT_EQ(run(unit, "last_kept", {str("a,bb,c")}).text, R"("c")");
    EXPECT_EQ(run(unit, "captured", {str("a,bb,c")}).text, R"(["a", "bb", "c"])");
    EXPECT_EQ(run(unit, "borrowed", {str("ab,cd,e")}).text, R"(["b", "d", ""])");
    EXPECT_EQ(run(unit, "nested", {str("a-bb,ccc,-")}).text, "[1, 2, 3, 0, 0]");
}

// Under a memory limit the pieces, whether made new or written into the loop variable's String,
// and the iterator with its copy of the text count exactly what they hold, and nothing is left
// counted once they go. The text mixes short pieces (no buffer of their own) with long ones,
// kept and dropped, so a String handed back goes from no buffer to one and back.
TEST(Split, PiecesAndIteratorsAreCountedAsWhatTheyHold) {
    auto unit = compile_text("split.rn", kSplits);
    ASSERT_TRUE(unit);
    const std::string long_piece(40, 'x');
    const std::string text = fmt::format("k1 {0} k2 k{0} a b {0} {0} k3 c k{0}k {0} k4  ", long_piece);
    memory::Scope limit(int64_t(1) << 30);
    const Value separators[] = {Value::character(' '), str(" ")};
    const int64_t start = memory::used();
    for (const char* fn : {"kept", "kept_at"}) {
        for (const Value& separator : separators) {
            if (std::string_view(fn) == "kept_at" && separator.tag() != Tag::Char) continue;
            const std::string what = std::string(fn) + " by " + debug_text(separator);
            {
                Value s = str(text);
                const int64_t before = memory::used();
                Outcome o = run(unit, fn, {s, separator});
                ASSERT_FALSE(o.error) << o.text;
                EXPECT_EQ(o.text, fmt::format(R"(["k1", "k2", "k{0}", "k3", "k{0}k", "k4"])", long_piece)) << what;
                const auto& pieces = o.value.as<VecObj>()->items;
                int64_t held = sizeof(VecObj) + slot_bytes(pieces);
                for (const Value& piece : pieces) {
                    const std::string& t = piece.as<StringObj>()->s;
                    EXPECT_EQ(piece.heap()->measured, text_bytes(t)) << what << ": " << t;
                    // A short piece kept after a long one dropped holds no long one's buffer.
                    if (t.size() < 16) {
                        EXPECT_EQ(text_bytes(t), 0u) << what << ": " << t;
                    }
                    held += static_cast<int64_t>(sizeof(StringObj) + text_bytes(t));
                }
                EXPECT_EQ(memory::used() - before, held) << what;
            }
            EXPECT_EQ(memory::used(), start) << what;
        }
    }
    {
        Value s = str(text);
        Outcome o = run(unit, "partly", {s, Value::character(' ')});
        ASSERT_FALSE(o.error) << o.text;
        Heap* it = o.value.heap();
        EXPECT_EQ(it->measured, it->buffer_bytes());
        EXPECT_GE(it->buffer_bytes(), text.size());  // its own copy of the text
        // A step from the back makes every piece left at once: they are counted with it.
        const int64_t before = memory::used();
        const size_t buffer = it->buffer_bytes();
        Outcome last = run(unit, "last", {o.value});
        ASSERT_FALSE(last.error) << last.text;
        EXPECT_EQ(last.text, R"(Some(""))");
        EXPECT_EQ(it->measured, it->buffer_bytes());
        // Every piece after the first, each a new String, the last of them in the Option returned.
        int64_t made = static_cast<int64_t>(it->buffer_bytes() - buffer + sizeof(VariantObj));
        size_t from = text.find(' ') + 1;
        for (size_t at; from <= text.size(); from = at + 1) {
            at = std::min(text.find(' ', from), text.size());
            made += static_cast<int64_t>(sizeof(StringObj) + text_bytes(text.substr(from, at - from)));
        }
        EXPECT_EQ(memory::used() - before, made);
    }
    EXPECT_EQ(memory::used(), start);
}

TEST(Split, PiecesCountedInAHashMap) {
    auto unit = compile_text("split.rn", kSplits);
    ASSERT_TRUE(unit);
    EXPECT_EQ(run(unit, "words", {str("b a b c a b")}).text, R"(["a=2", "b=3", "c=1"])");
}

TEST(Split, AHashMapFindsItsKeysAfterRemovalsAndCopiesAndCountsWhatItHolds) {
    Value m = Value::adopt(new HashMapObj());
    ValueMap& map = m.as<HashMapObj>()->map;
    std::string error;
    std::optional<Value> old;
    for (int k = 0; k < 100; ++k) ASSERT_TRUE(map.insert(str(fmt::format("w{}", k)), i(k), old, error));
    for (int k = 0; k < 100; k += 2) ASSERT_TRUE(map.remove(str(fmt::format("w{}", k)), old, error));
    ValueMap copy = map;
    for (const ValueMap* each : {&map, &copy}) {
        for (int k = 0; k < 100; ++k) {
            int64_t at = -1;
            ASSERT_TRUE(each->find(str(fmt::format("w{}", k)), at, error));
            EXPECT_EQ(at >= 0, k % 2 == 1) << k;
            if (at >= 0) {
                EXPECT_EQ(each->at(static_cast<size_t>(at)).second.as_i64(), k);
            }
        }
    }
    // Entries and their hashes for 128, and an index of twice that many slots and its mask.
    EXPECT_EQ(map.buffer_bytes(), 128 * (sizeof(ValueMap::Entry) + sizeof(uint64_t)) + (256 + 1) * sizeof(uint32_t));
}

}  // namespace
}  // namespace rune::testing
