// The standard library's instance functions are stored once, by method hash, and found by path
// (`Vec::len`, `MapIter::collect::<Vec>`) through a pointer to that entry: both hashes must give
// the same function, flags included, and a path must keep what it named when each had an entry
// of its own.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "rune/context.h"
#include "rune/hash_append.h"
#include "rune/module.h"
#include "rune/types.h"

namespace rune::testing {
namespace {

Hash method_hash_of(const TypeInfo& type, Hash name_hash) { return hash_instance_fn(type.hash, name_hash); }
Hash path_hash_of(const TypeInfo& type, Hash name_hash) { return hash_path_append(hash_path_text(type.name), name_hash); }
Hash turbofish_hash(std::string_view name, const TypeInfo& t) { return hash_with_params(hash_ident(name), {t.hash}); }

void expect_one_entry_by_both(const Context& cx, const TypeInfo& type, std::string_view label, Hash name_hash) {
    const NativeEntry* method = cx.lookup(method_hash_of(type, name_hash));
    const NativeEntry* path = cx.lookup(path_hash_of(type, name_hash));
    ASSERT_TRUE(method) << type.name << "::" << label << " by method";
    ASSERT_TRUE(path) << type.name << "::" << label << " by path";
    EXPECT_EQ(method->fn, path->fn) << type.name << "::" << label;
    EXPECT_EQ(method->arity, path->arity) << type.name << "::" << label;
    EXPECT_EQ(method->name, path->name) << type.name << "::" << label;
    EXPECT_EQ(method->name, type.name + "::" + std::string(label));
    EXPECT_EQ(method->self_contained, path->self_contained) << type.name << "::" << label;
}

TEST(RuneStdPaths, EveryIteratorMethodResolvesByMethodAndByPath) {
    const auto cx = Context::with_std();
    const std::vector<std::pair<std::string_view, Hash>> methods = {
        {"next", hash_ident("next")},       {"map", hash_ident("map")},     {"filter", hash_ident("filter")},
        {"fold", hash_ident("fold")},       {"rev", hash_ident("rev")},     {"into_iter", hash_ident("into_iter")},
        {"collect", turbofish_hash("collect", types::Vec)}, {"collect", turbofish_hash("collect", types::Object)},
        {"sum", turbofish_hash("sum", types::F64)},  {"product", turbofish_hash("product", types::U64)},
    };
    size_t count = 0;
    const TypeInfo* const* all = types::iterator_types(count);
    ASSERT_GT(count, 20u);
    for (size_t i = 0; i < count; ++i)
        for (const auto& [name, hash] : methods) expect_one_entry_by_both(*cx, *all[i], name, hash);
    expect_one_entry_by_both(*cx, types::PeekableIter, "peek", hash_ident("peek"));
}

TEST(RuneStdPaths, MethodsOfOtherTypesKeepTheirFlagsUnderBothHashes) {
    const auto cx = Context::with_std();
    const struct {
        const TypeInfo& type;
        std::string_view name;
        bool self_contained;
    } cases[] = {
        {types::Vec, "push", true},        {types::Vec, "len", true},        {types::Vec, "sort_by", false},
        {types::String, "len", true},      {types::String, "trim", false},   {types::Option, "unwrap", true},
        {types::HashMap, "insert", true},  {types::Char, "to_digit", true},  {types::F64, "sqrt", false},
        {types::I64, "cmp", false},        {types::VecDeque, "push_back", false},
    };
    for (const auto& c : cases) {
        expect_one_entry_by_both(*cx, c.type, c.name, hash_ident(c.name));
        const NativeEntry* e = cx->lookup(path_hash_of(c.type, hash_ident(c.name)));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->self_contained, c.self_contained) << c.type.name << "::" << c.name;
    }
    // A method site on a float calls `sqrt` itself; an i64 site orders with `cmp` itself.
    EXPECT_NE(cx->lookup(method_hash_of(types::F64, hash_ident("sqrt")))->on_f64, nullptr);
    EXPECT_TRUE(cx->lookup(method_hash_of(types::I64, hash_ident("cmp")))->orders_i64);
}

// The numbers' own `max` and `min` replace the generic ones as methods, and their paths kept
// the generic ones (the first registered), which compare rather than take the larger number.
TEST(RuneStdPaths, AMethodRegisteredAgainKeepsTheFirstUnderItsPath) {
    const auto cx = Context::with_std();
    const NativeEntry* generic_max = cx->lookup(hash_path_text("std::cmp::max"));
    const NativeEntry* generic_min = cx->lookup(hash_path_text("std::cmp::min"));
    ASSERT_TRUE(generic_max && generic_min);
    for (const TypeInfo* type : {&types::I64, &types::U64, &types::F64}) {
        for (const auto& [name, generic] : {std::pair{"max", generic_max}, std::pair{"min", generic_min}}) {
            const NativeEntry* method = cx->lookup(method_hash_of(*type, hash_ident(name)));
            const NativeEntry* path = cx->lookup(path_hash_of(*type, hash_ident(name)));
            ASSERT_TRUE(method && path) << type->name << "::" << name;
            EXPECT_NE(method->fn, generic->fn) << type->name << "::" << name;
            EXPECT_EQ(path->fn, generic->fn) << type->name << "::" << name;
            EXPECT_EQ(path->name, method->name);
        }
    }
}

// A host module cannot take a name that only the standard library's path table holds.
TEST(RuneStdPaths, AHostFunctionOnAStandardMethodsPathIsRefused) {
    ContextBuilder builder;
    builder.install_std();
    Module vec("std::vec::Vec");
    vec.function("len", [](int64_t) { return int64_t(0); });
    const auto installed = builder.install(std::move(vec));
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), fmt::format("Function `std::vec::Vec::len` already exists with hash `{}`",
                                             hash_text(hash_path_text("std::vec::Vec::len"))));
}

}  // namespace
}  // namespace rune::testing
