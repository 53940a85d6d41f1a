// Sorting in the Vec's own buffer: stable, and whole after every way a comparison can fail.
#include <algorithm>
#include <bit>

#include <fmt/format.h>

#include "compiled.h"

namespace rune::testing {
namespace {

constexpr std::string_view kSorts = R"(
pub fn by_key(v) { v.sort_by(|a, b| a.0.cmp(b.0)); v }
pub fn panics(v) { v.sort_by(|a, b| { if a.1 == "c" { panic("comparator gave up"); } a.0.cmp(b.0) }); }
pub fn wrong_type(v) { v.sort_by(|a, b| 1); }
pub fn changes(v) { v.sort_by(|a, b| { v.push(a); a.0.cmp(b.0) }); }
pub fn one_parameter(v) { v.sort_by(|a| a.0.cmp(a.0)); }
pub fn captures(v) { let k = 1; v.sort_by(|a, b| { v[k] = a; a.0.cmp(b.0) }); }
pub fn reads(v) { v.sort_by(|a, b| { let n = v.len(); a.0.cmp(b.0) }); }
pub fn natural(v) { v.sort(); v }
// Fails at the comparison numbered `at`, or counts them all when it is never reached.
pub fn fails_at(v, at) {
    let calls = #{n: 0};
    v.sort_by(|a, b| { calls.n += 1; if calls.n == at { panic("gave up"); } a.0.cmp(b.0) });
    calls.n
}
pub fn pushed(n) { let v = []; for i in 0..n { v.push(`s${i}`); } v }
)";

// Tuples of a key and a name, the names being the only heap values each of them holds.
Value records(const std::vector<std::pair<int64_t, std::string>>& items) {
    std::vector<Value> v;
    for (const auto& [key, name] : items) v.push_back(tup({i(key), str(name)}));
    return vec(std::move(v));
}

TEST(SortMoves, EqualKeysKeepTheirOrder) {
    auto unit = compile_text("sorts.rn", kSorts);
    ASSERT_TRUE(unit);
    Value v = records({{2, "a"}, {1, "b"}, {2, "c"}, {1, "d"}, {0, "e"}, {2, "f"}});
    EXPECT_EQ(run(unit, "by_key", {v}).text, R"([(0, "e"), (1, "b"), (1, "d"), (2, "a"), (2, "c"), (2, "f")])");
    // Enough items for many merge passes: every key's names stay in the order they came.
    std::vector<std::pair<int64_t, std::string>> many;
    for (int k = 0; k < 300; ++k) many.emplace_back(k % 3, fmt::format("{:03}", k));
    std::vector<std::pair<int64_t, std::string>> expected = many;
    std::stable_sort(expected.begin(), expected.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    EXPECT_EQ(run(unit, "by_key", {records(many)}).text, debug_text(records(expected)));
}

// The objects a Vec holds, in address order: the same list before and after a sort that failed
// means every item is still there once.
std::vector<Heap*> held_objects(const Value& v) {
    std::vector<Heap*> items;
    for (const Value& x : v.as<VecObj>()->items) items.push_back(x.heap());
    std::sort(items.begin(), items.end());
    return items;
}

// Each item held by the Vec alone again (and by the caller's list, uncounted), the Vec writable.
void expect_whole(const Value& v, const std::vector<Heap*>& before, const std::string& label) {
    EXPECT_EQ(held_objects(v), before) << label;
    for (const Value& x : v.as<VecObj>()->items) EXPECT_EQ(x.heap()->refcount(), 1u) << label;
    EXPECT_TRUE(v.heap()->writable()) << label;
}

TEST(SortMoves, AFailedComparisonLeavesEveryItemInTheVecOnce) {
    auto unit = compile_text("sorts.rn", kSorts);
    ASSERT_TRUE(unit);
    struct Case {
        const char* fn;
        Value v;
        const char* error;
    };
    const auto four = [] { return records({{3, "a"}, {1, "b"}, {2, "c"}, {0, "d"}}); };
    const Case cases[] = {
        {"panics", four(), "comparator gave up"},
        {"wrong_type", four(), "Expected type `::std::cmp::Ordering` but found `::std::i64`"},
        {"changes", four(), "Cannot write, value has snapshot -X000000 and is not available for writing"},
        {"one_parameter", four(), "Wrong number of arguments 2, expected 1"},
        {"captures", four(), "Cannot write, value has snapshot -X000000 and is not available for writing"},
        {"reads", four(), "Cannot read, value has snapshot -X000000 and is not available for reading"},
        {"natural", vec({tup({i(3), str("a")}), str("b"), tup({i(1), str("c")})}),
         "Expected type `::std::string::String` but found `::std::tuple::Tuple`"},
    };
    for (const Case& c : cases) {
        const std::vector<Heap*> before = held_objects(c.v);
        Outcome o = run(unit, c.fn, {c.v});
        EXPECT_NE(o.text.find(c.error), std::string::npos) << c.fn << ": " << o.text;
        expect_whole(c.v, before, c.fn);
    }
}

// A failure in any merge, from the first to the last of the passes over the whole Vec, gives back
// the values that merge had moved out.
TEST(SortMoves, AFailureInAnyPassGivesBackTheMovedValues) {
    auto unit = compile_text("sorts.rn", kSorts);
    ASSERT_TRUE(unit);
    const auto shuffled = [] {
        std::vector<std::pair<int64_t, std::string>> items;
        for (int k = 0; k < 3000; ++k) items.emplace_back((k * 7919) % 3001, fmt::format("{}", k));
        return records(items);
    };
    Outcome all = run(unit, "fails_at", {shuffled(), i(-1)});
    ASSERT_FALSE(all.error) << all.text;
    const int64_t comparisons = all.value.as_i64();
    for (int64_t at : {int64_t{1}, int64_t{2}, int64_t{777}, comparisons / 2, comparisons - 1, comparisons}) {
        Value v = shuffled();
        const std::vector<Heap*> before = held_objects(v);
        Outcome o = run(unit, "fails_at", {v, i(at)});
        EXPECT_NE(o.text.find("gave up"), std::string::npos) << at << ": " << o.text;
        expect_whole(v, before, fmt::format("failed at comparison {} of {}", at, comparisons));
    }
}

TEST(SortMoves, ASortedVecHoldsItsItemsOnceAndKeepsItsBufferAndCount) {
    auto unit = compile_text("sorts.rn", kSorts);
    ASSERT_TRUE(unit);
    memory::Scope limit(int64_t(1) << 30);
    Value v = records({{5, "a"}, {4, "b"}, {3, "c"}, {2, "d"}, {1, "e"}});
    v.as<VecObj>()->items.reserve(16);
    Outcome o = run(unit, "by_key", {v});
    ASSERT_FALSE(o.error) << o.text;
    EXPECT_EQ(v.as<VecObj>()->items.capacity(), 16u);
    EXPECT_EQ(v.heap()->measured, 16 * sizeof(Value));
    for (const Value& x : v.as<VecObj>()->items) EXPECT_EQ(x.heap()->refcount(), 1u);
}

// A Vec pushed past 64 KiB of slots grows through a buffer of its own, whose old pages go back
// to the system: every item is there once, in order, and the Vec is counted as its capacity.
TEST(SortMoves, AVecPushedPastItsLargeBuffersKeepsEveryItemAndItsCount) {
    auto unit = compile_text("sorts.rn", kSorts);
    ASSERT_TRUE(unit);
    memory::Scope limit(int64_t(1) << 30);
    const int64_t before = memory::used();
    for (int64_t n : {4096, 4097, 20000}) {
        {
            Outcome o = run(unit, "pushed", {i(n)});
            ASSERT_FALSE(o.error) << o.text;
            const std::vector<Value>& items = o.value.as<VecObj>()->items;
            ASSERT_EQ(items.size(), static_cast<size_t>(n));
            int64_t held = static_cast<int64_t>(sizeof(VecObj) + slot_bytes(items));
            for (int64_t k = 0; k < n; ++k) {
                ASSERT_EQ(items[static_cast<size_t>(k)].as<StringObj>()->s, fmt::format("s{}", k)) << n;
                ASSERT_EQ(items[static_cast<size_t>(k)].heap()->refcount(), 1u) << n;
                held += static_cast<int64_t>(sizeof(StringObj));
            }
            EXPECT_EQ(items.capacity(), std::bit_ceil(static_cast<size_t>(n))) << n;
            EXPECT_EQ(o.value.heap()->measured, slot_bytes(items)) << n;
            EXPECT_EQ(memory::used() - before, held) << n;
        }
        EXPECT_EQ(memory::used(), before) << n;
    }
}

}  // namespace
}  // namespace rune::testing
