// Objects made by literals: one buffer sized to the literal, interned keys, an index only past
// eight keys, and a memory count equal to what the object holds, through reads, writes,
// removals and keys of the script's own.
#include <bit>

#include <fmt/format.h>

#include "compiled.h"

namespace rune::testing {
namespace {

std::string literal_keys(size_t n) {
    std::string keys;
    for (size_t k = 0; k < n; ++k) keys += fmt::format("{}k{}: {}", k ? ", " : "", k, k);
    return keys;
}

// make() gives the literal; edit() reads every key by a field site, writes the last, removes
// the first, adds a key named at run time and lists the entries in order.
std::string object_program(size_t n) {
    std::string reads, edits;
    for (size_t k = 0; k < n; ++k) reads += fmt::format("    sum += o.k{};\n", k);
    if (n > 0) edits = fmt::format("    o.k{} = 1000;\n    o.remove(\"k0\");\n", n - 1);
    return fmt::format(
        "pub fn make() {{ #{{{0}}} }}\n"
        "pub fn edit() {{\n    let o = #{{{0}}};\n    let sum = 0;\n{1}{2}"
        "    o[`late${{sum}}`] = sum;\n    let out = [];\n    for (k, v) in o {{ out.push(`${{k}}=${{v}}`); }}\n"
        "    out.push(`${{o.len()}}`);\n    out\n}}\n"
        "pub fn adopted() {{ let o = #{{}}; o[\"name\"] = 1; let n = o.name; o }}\n",
        literal_keys(n), reads, edits);
}

std::string expected_edit(size_t n) {
    int64_t sum = static_cast<int64_t>(n * (n - (n ? 1 : 0)) / 2);
    std::vector<std::string> out;
    for (size_t k = 1; k < n; ++k) out.push_back(fmt::format("\"k{}={}\"", k, k + 1 == n ? 1000 : k));
    out.push_back(fmt::format("\"late{}={}\"", sum, sum));
    out.push_back(fmt::format("\"{}\"", n == 0 ? 1 : n));
    std::string text = "[";
    for (size_t i = 0; i < out.size(); ++i) text += (i ? ", " : "") + out[i];
    return text + "]";
}

TEST(ObjectLayout, LiteralsOfEverySizeReadWriteRemoveAndKeepTheirOrder) {
    for (size_t n : {0, 1, 3, 8, 9, 100}) {
        auto unit = compile_text("objects.rn", object_program(n));
        ASSERT_TRUE(unit);
        memory::Scope limit(int64_t(1) << 30);
        const int64_t before = memory::used();
        Outcome made = run(unit, "make");
        ASSERT_FALSE(made.error) << made.text;
        const ObjectMap& map = made.value.as<ObjectObj>()->map;
        ASSERT_EQ(map.size(), n);
        // Sized once, to the literal; an index only past kIndexFrom keys.
        size_t index = n > ObjectMap::kIndexFrom ? (std::bit_ceil(n * 2) + 1) * sizeof(uint32_t) : 0;
        EXPECT_EQ(map.buffer_bytes(), n * sizeof(ObjectField) + index) << n;
        EXPECT_EQ(made.value.heap()->measured, map.buffer_bytes()) << n;
        EXPECT_EQ(memory::used() - before, static_cast<int64_t>(sizeof(ObjectObj) + map.buffer_bytes())) << n;
        for (size_t k = 0; k < n; ++k) EXPECT_EQ(map.key_at(k), fmt::format("k{}", k));
        EXPECT_EQ(run(unit, "edit").text, expected_edit(n)) << n;
    }
}

TEST(ObjectLayout, AThreeKeyObjectFitsInLuasTableSize) {
    // Lua 5.4 takes 174 bytes for a table of three string keys; an Object is its header, its
    // map and one entry per key.
    EXPECT_LE(sizeof(ObjectObj) + 3 * sizeof(ObjectField), 174u);
}

// A struct's fields and a tuple's items are in the object's own block: the count is that one
// block, the values read back in order, and the count falls back when the object goes.
TEST(ObjectLayout, StructsAndTuplesAreOneBlockWithTheirValues) {
    for (size_t n : {1, 3, 12, 30}) {  // 30 values: past the small blocks
        std::string fields, values, items;
        for (size_t k = 0; k < n; ++k) {
            fields += fmt::format("{}f{}", k ? ", " : "", k);
            values += fmt::format("{}f{}: {}", k ? ", " : "", k, k * 10);
            items += fmt::format("{}{}", k ? ", " : "", k * 10);
        }
        auto unit = compile_text("blocks.rn", fmt::format("struct S {{ {} }}\npub fn make() {{ S {{ {} }} }}\n"
                                                          "pub fn tuple() {{ ({},) }}\n", fields, values, items));
        ASSERT_TRUE(unit);
        memory::Scope limit(int64_t(1) << 30);
        const int64_t before = memory::used();
        for (const char* fn : {"make", "tuple"}) {
            Outcome made = run(unit, fn);
            ASSERT_FALSE(made.error) << made.text;
            const InlineValues& held = made.value.is(Kind::Struct) ? made.value.as<StructObj>()->fields
                                                                   : made.value.as<TupleObj>()->items;
            const size_t header = made.value.is(Kind::Struct) ? sizeof(StructObj) : sizeof(TupleObj);
            ASSERT_EQ(held.size(), n) << fn;
            for (size_t k = 0; k < n; ++k) EXPECT_EQ(held[k].as_i64(), int64_t(k * 10)) << fn;
            EXPECT_EQ(memory::used() - before, int64_t(header + n * sizeof(Value))) << fn << " " << n;
            made.value = Value();
            EXPECT_EQ(memory::used(), before) << fn << " " << n;
        }
    }
    // Lua 5.4 takes 176 bytes for a table of three fields.
    EXPECT_LE(sizeof(StructObj) + 3 * sizeof(Value), 176u);
}

TEST(ObjectLayout, AKeyMadeAtRunTimeGivesWayToTheInternedOneAndTheCountFollows) {
    auto unit = compile_text("objects.rn", object_program(0));
    ASSERT_TRUE(unit);
    memory::Scope limit(int64_t(1) << 30);
    Outcome o = run(unit, "adopted");
    ASSERT_FALSE(o.error) << o.text;
    const ObjectMap& map = o.value.as<ObjectObj>()->map;
    EXPECT_EQ(map.key_at(0), "name");
    // The entry's own string went when the field site found it: the buffer is the entries alone.
    EXPECT_EQ(map.buffer_bytes(), 4 * sizeof(ObjectField));
    EXPECT_EQ(o.value.heap()->measured, map.buffer_bytes());
}

TEST(ObjectLayout, RemovingBelowTheIndexDropsItAndLookupsStillFindEveryKey) {
    Value o = make_object({});
    ObjectMap& map = o.as<ObjectObj>()->map;
    for (int k = 0; k < 40; ++k) map.insert(fmt::format("key{}", k), i(k));
    for (int k = 0; k < 40; k += 2) ASSERT_TRUE(map.remove(fmt::format("key{}", k)));
    EXPECT_EQ(map.size(), 20u);
    for (int k = 0; k < 40; ++k) EXPECT_EQ(map.find(fmt::format("key{}", k)) >= 0, k % 2 == 1) << k;
    while (map.size() > ObjectMap::kIndexFrom) map.remove(map.entries().begin()->key());
    // Grown 4, 8, 16, 32, 64 entries, then given back to twice the 9 keys left when the removed
    // outnumbered them below a quarter of that room; the keys are the map's own strings, short
    // enough to hold their text.
    EXPECT_EQ(map.buffer_bytes(), 18 * sizeof(ObjectField) + map.size() * sizeof(std::string));
    EXPECT_EQ(map.places().size(), map.size());
    for (const ObjectField& e : map.entries()) EXPECT_EQ(map.find(e.key()), &e - map.places().data());
    Value copy = make_object({});
    copy.as<ObjectObj>()->map = map;
    EXPECT_EQ(debug_text(copy), debug_text(o));
}

}  // namespace
}  // namespace rune::testing
