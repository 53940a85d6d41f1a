// The standard library's instance functions are stored once, by method hash, and found by path
// (`Vec::len`, `MapIter::collect::<Vec>`) through a pointer to that entry, and the methods that
// every iterator type shares are made per type on first lookup: both hashes must give the same
// function, flags included, from any thread, and a name registered again must resolve as it did
// when each registration made entries of its own (the method form the last, the path the first).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <thread>

#include "rune/context.h"
#include "rune/hash_append.h"
#include "rune/module.h"
#include "rune/stdlib/iterators.h"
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
    size_t count = 0;
    const TypeInfo* const* all = types::iterator_types(count);
    ASSERT_GT(count, 20u);
    ASSERT_GT(stdlib::iterator_methods().size(), 30u);
    for (size_t i = 0; i < count; ++i)
        for (const stdlib::IteratorMethod& m : stdlib::iterator_methods()) {
            expect_one_entry_by_both(*cx, *all[i], m.name, m.name_hash);
            const NativeEntry* e = cx->lookup(method_hash_of(*all[i], m.name_hash));
            ASSERT_TRUE(e);
            EXPECT_EQ(e->fn, m.fn) << all[i]->name << "::" << m.name;
            EXPECT_EQ(e->arity, m.arity) << all[i]->name << "::" << m.name;
        }
    // Turbofish forms are their own methods; the plain name is not one.
    EXPECT_NE(cx->lookup(method_hash_of(types::MapIter, turbofish_hash("collect", types::Vec))), nullptr);
    EXPECT_EQ(cx->lookup(method_hash_of(types::MapIter, hash_ident("collect"))), nullptr);
    expect_one_entry_by_both(*cx, types::PeekableIter, "peek", hash_ident("peek"));
}

// A fresh context's shared methods, first looked up from several threads at once: each gets the
// one entry of its name.
TEST(RuneStdPaths, SharedMethodsMadeOnceWhicheverThreadAsksFirst) {
    const auto cx = ContextBuilder().install_std().build();
    const std::vector<Hash> hashes = {
        method_hash_of(types::FilterIter, hash_ident("next")), path_hash_of(types::FilterIter, hash_ident("fold")),
        method_hash_of(types::Chars, hash_ident("count")), path_hash_of(types::RangeIter, turbofish_hash("sum", types::I64)),
    };
    constexpr int kThreads = 8;
    std::vector<std::vector<const NativeEntry*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (Hash h : hashes) seen[t].push_back(cx->lookup(h));
        });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]) << "thread " << t;
    for (const NativeEntry* e : seen[0]) ASSERT_NE(e, nullptr);
    EXPECT_EQ(seen[0][0]->name, types::FilterIter.name + "::next");
    EXPECT_EQ(seen[0][1]->name, types::FilterIter.name + "::fold");
    EXPECT_EQ(seen[0][2]->name, types::Chars.name + "::count");
    EXPECT_EQ(seen[0][3]->name, types::RangeIter.name + "::sum");
}

bool shared_first(Vm&, Value*, uint32_t, Value&) { return true; }
bool shared_second(Vm&, Value*, uint32_t, Value&) { return false; }

// The rule of a name registered again holds between shared methods and a method of the same
// name, in either order.
TEST(RuneStdPaths, ASharedMethodRegisteredAgainResolvesAsAnyMethod) {
    static const TypeInfo walker{hash_type("::test::Walker"), "::test::Walker"};
    static const TypeInfo* const walkers[] = {&walker};
    static const SharedMethods::Method shared[] = {{"step", hash_ident("step"), 1, shared_first},
                                                   {"stay", hash_ident("stay"), 1, shared_first}};
    for (const bool shared_before : {true, false}) {
        ContextBuilder builder;
        ModuleBuilder m = builder.module("test");
        if (shared_before) m.shared_methods(walkers, shared).method(walker, "step", 1, shared_second);
        else m.method(walker, "step", 1, shared_second).shared_methods(walkers, shared);
        const auto cx = builder.build();
        const NativeEntry* by_method = cx->lookup(method_hash_of(walker, hash_ident("step")));
        const NativeEntry* by_path = cx->lookup(path_hash_of(walker, hash_ident("step")));
        ASSERT_TRUE(by_method && by_path) << shared_before;
        EXPECT_EQ(by_method->fn, shared_before ? &shared_second : &shared_first) << shared_before;
        EXPECT_EQ(by_path->fn, by_method->fn) << shared_before;
        expect_one_entry_by_both(*cx, walker, "stay", hash_ident("stay"));
    }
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

// The numbers' own `max` and `min` replace the generic ones (which compare rather than take the
// larger number, and fail on a NaN) under their paths as well as their methods.
TEST(RuneStdPaths, AMethodRegisteredAgainReplacesTheFirstUnderItsPathToo) {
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
            EXPECT_EQ(path->fn, method->fn) << type->name << "::" << name;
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
