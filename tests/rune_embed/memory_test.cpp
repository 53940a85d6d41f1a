// The optional memory limit: every kind of script value counts, a breach is an error and
// never a crash, freed values make room again, and the limit is off by default.
#include <gtest/gtest.h>

#include <thread>

#include <fmt/format.h>

#include "address_space_cap.h"

#include "counter_module.h"
#include "harness.h"
#include "rune/budget.h"
#include "rune/memory.h"
#include "rune/objects.h"
#include "rune/value_helpers.h"

namespace rune::testing {
namespace {

constexpr int64_t kLimit = 200'000;
const std::string kBreach = "Out of memory: script values exceeded the limit of `200000` bytes";

// Each script grows one kind of value without end; only the limit can stop it. The budget
// turns a limit that fails to stop it into a "limited" error instead of a hang.
struct Growth {
    const char* what;
    const char* body;
};
const Growth kGrowth[] = {
    {"string +=", "let s = \"\"; loop { s += \"0123456789\"; }"},
    {"push_str", "let s = String::new(); loop { s.push_str(\"0123456789\"); }"},
    {"Vec push", "let v = []; loop { v.push(1); }"},
    {"Vec of tuples", "let v = []; loop { v.push((1, 2.0)); }"},
    {"Object fields", "let o = #{}; let i = 0; loop { o[`k${i}`] = i; i += 1; }"},
    {"Object insert", "let o = #{}; let i = 0; loop { o.insert(`key number ${i}`, i); i += 1; }"},
    {"HashMap", "let m = std::collections::HashMap::new(); let i = 0; loop { m.insert(i, i); i += 1; }"},
    {"HashSet", "let m = std::collections::HashSet::new(); let i = 0; loop { m.insert(i); i += 1; }"},
    {"VecDeque push_back", "let d = std::collections::VecDeque::new(); loop { d.push_back(1); }"},
    {"VecDeque push_front", "let d = std::collections::VecDeque::new(); loop { d.push_front((1, 2)); }"},
    {"VecDeque extend", "let d = std::collections::VecDeque::new(); loop { d.extend([1, 2, 3, 4]); }"},
    {"VecDeque collect", "let v = []; loop { v.push((0..100).iter().collect::<std::collections::VecDeque>()); }"},
    {"closures", "let v = []; let i = 0; loop { v.push(|| i + 1); i += 1; }"},
    {"script structs", "let v = []; loop { v.push(Point { x: 1, y: 2 }); }"},
    {"Some values", "let v = []; loop { v.push(Some(1)); }"},
    {"collect", "let v = []; loop { v.push((0..100).iter().collect::<Vec>()); }"},
    {"templates", "let v = []; let i = 0; loop { v.push(`item ${i}`); i += 1; }"},
    {"extend", "let v = [1, 2, 3, 4]; loop { v.extend([1, 2, 3, 4]); }"},
    {"native objects", "let v = []; loop { v.push(Counter::new(1)); }"},
    {"one huge string", "String::with_capacity(1 << 40)"},
    {"one huge Vec", "let v = []; v.resize(1 << 40, 0);"},
    {"one huge VecDeque", "std::collections::VecDeque::with_capacity(1 << 40)"},
    {"string doubling", "let s = \"x\"; loop { s += s; }"},
    {"string concatenation", "let s = \"x\"; loop { s = s + s; }"},
};

class MemoryLimit : public ::testing::TestWithParam<Growth> {};

TEST_P(MemoryLimit, StopsGrowthWithAnError) {
    auto context = counter_context();
    auto unit = build_unit(std::string("struct Point { x, y }\npub fn main() { ") + GetParam().body + " }", *context);
    ASSERT_TRUE(unit);
    Vm vm(context, unit);
    memory::Scope limit(kLimit);
    budget::Scope budget(50'000'000);
    auto r = vm.call_path("main", {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), kBreach);
    EXPECT_EQ(r.error().kind, ErrorKind::OutOfMemory);
    // Everything the script made is freed with its frames, and the VM runs on.
    EXPECT_LE(memory::used(), 0);
    EXPECT_FALSE(memory::breached());
}

INSTANTIATE_TEST_SUITE_P(EveryKind, MemoryLimit, ::testing::ValuesIn(kGrowth),
                         [](const auto& info) {
                             std::string name;
                             for (char c : std::string(info.param.what))
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

TEST(RuneEmbedMemory, FreedValuesMakeRoomAndOffMeansOff) {
    auto context = counter_context();
    auto unit = build_unit(R"(
        pub fn churn(n) { let kept = 0; for i in 0..n { let s = `a string that is not short ${i}`; kept = s.len(); } kept }
        pub fn keep(n) { let v = []; for i in 0..n { v.push(`a string that is not short ${i}`); } v }
    )", *context);
    ASSERT_TRUE(unit);
    Vm vm(context, unit);
    EXPECT_FALSE(memory::limited());
    {
        memory::Scope limit(kLimit);
        // Without a budget too: the limit alone selects the checked loop.
        auto churned = vm.call_path("churn", {Value::i64(100'000)});
        ASSERT_TRUE(churned) << churned.error().text();
        EXPECT_EQ(churned->as_i64(), 32);
        // What the host keeps stays counted, so the next call has less room.
        auto kept = vm.call_path("keep", {Value::i64(1'000)});
        ASSERT_TRUE(kept) << kept.error().text();
        EXPECT_GT(memory::used(), 50'000);
        EXPECT_EQ(vm.call_path("keep", {Value::i64(100'000)}).error().text(), kBreach);
        kept = Value();
        EXPECT_LE(memory::used(), 0);
        EXPECT_TRUE(vm.call_path("keep", {Value::i64(1'000)}));
    }
    EXPECT_FALSE(memory::limited());
    auto big = vm.call_path("keep", {Value::i64(100'000)});
    EXPECT_TRUE(big);
}

TEST(RuneEmbedMemory, BreachInsideACallbackReachesTheHost) {
    auto context = counter_context();
    auto unit = build_unit(R"(
        pub fn main() { counters::twice(|i| { let v = []; loop { v.push(i); } }) }
        pub fn caught() { counters::catch(|| { let v = []; loop { v.push(1); } }) }
    )", *context);
    ASSERT_TRUE(unit);
    Vm vm(context, unit);
    memory::Scope limit(kLimit);
    EXPECT_EQ(vm.call_path("main", {}).error().text(), kBreach);
    // A native that catches the error hands it back as a value; the breach was reported.
    auto caught = vm.call_path("caught", {});
    ASSERT_TRUE(caught) << caught.error().text();
    EXPECT_FALSE(memory::breached());
}

// Two large values made one after the other under a limit that holds one and a half of them:
// the first must be gone before the second is made, at its block's end or by `drop`, or the
// limit stops the run. Both alive at once (the last cases) is a breach.
TEST(RuneEmbedMemory, ABlocksLocalsAndDroppedValuesGoBeforeTheNextOne) {
    struct Case {
        const char* what;
        const char* body;
        bool fits;
    };
    const Case cases[] = {
        {"a loop's body", "let n = 0; for r in 0..3 { let v = big(); n += v.len(); } n", true},
        {"a while loop's body", "let n = 0; while n < 60000 { let v = big(); n += v.len(); } n", true},
        {"a block", "{ let v = big(); } let w = big(); w.len()", true},
        {"an if branch", "if true { let v = big(); v.len(); } let w = big(); w.len()", true},
        {"a match arm", "match 1 { 1 => { let v = big(); v.len(); } _ => {} } let w = big(); w.len()", true},
        {"a dropped Vec", "let v = big(); drop(v); let w = big(); w.len()", true},
        {"a dropped String", "let s = String::with_capacity(320000); drop(s); let w = big(); w.len()", true},
        {"a dropped Object", "let o = #{}; for i in 0..3000 { o[`key ${i}`] = i; } drop(o); let w = big(); w.len()", true},
        {"a block ending in a value", "let n = { let v = big(); v.len() }; let w = big(); n + w.len()", true},
        {"a block ending in a loop", "{ let v = big(); for i in 0..1 { } } let w = big(); w.len()", true},
        // The next value is made while the loop's slots are still in use, so no callee frame over
        // them lets go of the value first.
        {"a loop left by break", "let p = (loop { let v = big(); break 1; }, [big()]); p.1[0].len()", true},
        {"a loop left by a labeled break", "'out: for i in 0..2 { for j in 0..2 { let v = big(); break 'out; } } let w = big(); w.len()", true},
        {"a loop body left by continue", "let n = 0; for r in 0..3 { let v = big(); n += v.len(); if r < 3 { continue; } } n", true},
        {"a while-let left by continue", "let n = 0; let it = [1, 2, 3].iter(); while let Some(x) = it.next() { let v = big(); n += x; continue; } n", true},
        {"a function left by return", "fn_ret(); let w = big(); w.len()", true},
        {"a dropped struct", "let s = Holder { v: big() }; let t = s; drop(s); let w = big(); w.len()", true},
        {"a dropped tuple", "let s = (1, big()); let t = s; drop(s); let w = big(); w.len()", true},
        {"a dropped Option", "let s = Some(big()); let t = s; drop(s); let w = big(); w.len()", true},
        {"a dropped Result", "let s = Ok(big()); let t = s; drop(s); let w = big(); w.len()", true},
        {"a dropped closure", "let v = big(); let f = || v.len(); v = 0; let g = f; drop(f); let w = big(); w.len()", true},
        {"a struct kept by another handle", "let s = Holder { v: big() }; let t = s; let w = big(); w.len()", false},
        {"two locals of one block", "let v = big(); let w = big(); v.len() + w.len()", false},
        {"a block's value", "let v = { let x = big(); x }; let w = big(); w.len()", false},
    };
    for (const Case& c : cases) {
        auto unit = build_unit(std::string("fn big() { let v = []; v.resize(20000, 0); v }\n"
                                           "struct Holder { v }\n"
                                           "fn fn_ret() { let v = big(); if v.len() > 0 { return 1; } 0 }\n"
                                           "pub fn main() { ") +
                                   c.body + " }",
                               *Context::with_std());
        ASSERT_TRUE(unit) << c.what;
        Vm vm(Context::with_std(), unit);
        memory::Scope limit(480'000);
        auto r = vm.call_path("main", {});
        if (c.fits) {
            EXPECT_TRUE(r) << c.what << ": " << (r ? "" : r.error().text());
        } else {
            ASSERT_FALSE(r) << c.what;
            EXPECT_EQ(r.error().kind, ErrorKind::OutOfMemory) << c.what;
        }
    }
}

// What `drop` lets go of is off the count at once; the dropped value still says it was moved.
TEST(RuneEmbedMemory, DropReleasesWhatTheValueHeld) {
    auto unit = build_unit(R"(
        pub fn kept() { let v = []; v.resize(20000, 0); v }
        pub fn dropped(v) { drop(v); v.len() }
    )", *Context::with_std());
    ASSERT_TRUE(unit);
    Vm vm(Context::with_std(), unit);
    memory::Scope limit(1'000'000);
    auto v = vm.call_path("kept", {});
    ASSERT_TRUE(v);
    const int64_t holding = memory::used();
    EXPECT_GT(holding, 320'000);
    auto r = vm.call_path("dropped", {*v});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "Cannot read, value has snapshot M-000000 and is not available for reading");
    EXPECT_LT(memory::used(), holding - 300'000);
}

// What rune::held_bytes says a value holds is what letting go of it gives back, for each kind
// that a value may be made of, shared parts counted once.
TEST(RuneEmbedMemory, HeldBytesAreWhatReleasingGivesBack) {
    const std::pair<const char*, const char*> cases[] = {
        {"strings", "let v = []; for i in 0..50 { v.push(`a string that is not short ${i}`); } v"},
        {"tuple and struct", "(Point { x: [1, 2], y: `long enough to be a buffer ${1}` }, [3], 4.5)"},
        {"Object", "let o = #{}; for i in 0..20 { o[`k${i}`] = [i]; } o"},
        {"HashMap", "let m = std::collections::HashMap::new(); for i in 0..40 { m[`key ${i}`] = [i]; m.remove(`key ${i / 2}`); } m"},
        {"HashSet", "let s = std::collections::HashSet::new(); for i in 0..40 { s.insert(i); } s"},
        {"VecDeque", "let d = std::collections::VecDeque::new(); for i in 0..9 { d.push_front([i]); } d"},
        {"Option, closure, range", "let v = [7]; [Some([1]), |x| x + v.len(), 0..10]"},
        {"shared parts", "let s = `shared and long enough ${0}`; let w = [s, s]; [w, w, s]"},
    };
    auto unit = build_unit(std::string("struct Point { x, y }\n") + [&] {
        std::string fns;
        for (size_t i = 0; i < std::size(cases); ++i) fns += fmt::format("pub fn make{}() {{ {} }}\n", i, cases[i].second);
        return fns;
    }(), *Context::with_std());
    ASSERT_TRUE(unit);
    Vm vm(Context::with_std(), unit);
    memory::Scope limit(1 << 30);
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto v = vm.call_path(fmt::format("make{}", i), {});
        ASSERT_TRUE(v) << cases[i].first << ": " << v.error().text();
        const int64_t held = held_bytes(*v);
        const int64_t before = memory::used();
        *v = Value();
        EXPECT_EQ(before - memory::used(), held) << cases[i].first;
        EXPECT_GT(held, 0) << cases[i].first;
    }
}

// An iterator over a copy of a collection's items (a map's keys, a set's items) holds that
// copy, and the copy counts while the iterator lives: integers, so the slots are all it holds.
TEST(RuneEmbedMemory, AnIteratorsCopyOfTheItemsCounts) {
    auto unit = build_unit(R"(
        use std::collections::{HashMap, HashSet};
        pub fn map() { let m = HashMap::new(); for k in 0..1000 { m.insert(k, k); } m }
        pub fn set() { let s = HashSet::new(); for k in 0..1000 { s.insert(k); } s }
        pub fn keys(m) { m.keys() }
        pub fn values(m) { m.values() }
        pub fn items(s) { s.iter() }
    )", *Context::with_std());
    ASSERT_TRUE(unit);
    Vm vm(Context::with_std(), unit);
    memory::Scope limit(int64_t(1) << 30);
    for (auto [source, iterate] : {std::pair{"map", "keys"}, {"map", "values"}, {"set", "items"}}) {
        auto collection = vm.call_path(source, {});
        ASSERT_TRUE(collection) << collection.error().text();
        const int64_t before = memory::used();
        auto iterator = vm.call_path(iterate, {*collection});
        ASSERT_TRUE(iterator) << iterator.error().text();
        EXPECT_GE(memory::used() - before, int64_t(1000 * sizeof(Value))) << iterate;
        *iterator = Value();
        EXPECT_EQ(memory::used(), before) << iterate;
    }
}

// A thread-local that holds values is destroyed with the thread's other thread-locals, after
// the objects freed earlier on that thread have made the engine keep room for a free's
// waiting list: freeing the held list then still frees every item once and exits cleanly.
TEST(RuneEmbedMemoryDeathTest, ValuesHeldByAThreadLocalAreFreedAtTheThreadsEnd) {
    EXPECT_EXIT(
        {
            std::thread([] {
                struct Holder {
                    Value held;
                };
                thread_local Holder holder;
                auto strings = [](int n) {
                    std::vector<Value> items;
                    for (int i = 0; i < n; ++i) items.push_back(make_string(std::string(40, 'x')));
                    return make_vec(std::move(items));
                };
                strings(1'000) = Value();  // the waiting list grows here, after the holder exists
                holder.held = strings(5'000);
            }).join();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The value that exhausted memory is released when nothing more can be allocated, and its
// release is the thread's first free inside another free: the thread's waiting list needs its
// end registered with the C library, which allocates, so the VM registers it as it is made.
// Here the process's address space is capped and the allocator drained before the release.
TEST(RuneEmbedMemoryDeathTest, AThreadsFirstNestedFreeNeedsNoMemory) {
    SKIP_UNLESS_ADDRESS_SPACE_CAPS_HOLD();
    auto unit = build_unit("pub fn main() { }", *Context::with_std());
    ASSERT_TRUE(unit);
    EXPECT_EXIT(
        {
            std::thread([&] {
                Vm vm(Context::with_std(), unit);
                Value nested = make_vec({make_vec({Value::i64(1)}), make_vec({Value::i64(2)})});
                AddressSpaceCap cap(16 << 20);
                if (!cap.set()) std::exit(2);
                void* drained = nullptr;  // a list through the blocks themselves
                for (size_t size : {4096, 64, 8}) {  // down to the smallest block
                    while (void* block = std::malloc(size)) {
                        *static_cast<void**>(block) = drained;
                        drained = block;
                    }
                }
                nested = Value();
                while (drained) std::free(std::exchange(drained, *static_cast<void**>(drained)));
            }).join();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace rune::testing
