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
            if (at >= 0) EXPECT_EQ(each->entries()[static_cast<size_t>(at)].second.as_i64(), k);
        }
    }
    // Entries and their hashes for 128, and an index of twice that many slots and its mask.
    EXPECT_EQ(map.buffer_bytes(), 128 * (sizeof(ValueMap::Entry) + sizeof(uint64_t)) + (256 + 1) * sizeof(uint32_t));
}

}  // namespace
}  // namespace rune::testing
