// Self-contained natives (NativeEntry::self_contained), which the counted loop calls with the
// budget's count kept in the loop and after which the VM measures nothing again: under a memory
// limit each counts exactly what it changed, the filling of a buffer it grew still draws on the
// budget, and a stop requested or a breach still ends the run after it returns.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "harness.h"
#include "rune/budget.h"
#include "rune/context.h"
#include "rune/memory.h"
#include "rune/objects.h"

namespace rune::testing {
namespace {

constexpr int64_t kModMemory = int64_t(1) << 30;

// The bytes the memory limit counts for what `v` holds: each object once, with its buffers.
// Every buffer must be counted as it is now, since nothing measures it after the natives.
int64_t held_bytes(const Value& v, std::set<const Heap*>& seen) {
    if (!v.is_heap() || !seen.insert(v.heap()).second) return 0;
    const Heap* h = v.heap();
    EXPECT_EQ(h->measured, h->buffer_bytes()) << "a buffer left as last measured, of kind " << int(h->kind);
    int64_t bytes = static_cast<int64_t>(h->buffer_bytes());
    auto items = [&](const std::vector<Value>& values) {
        for (const Value& x : values) bytes += held_bytes(x, seen);
    };
    auto entries = [&](const ValueMap& map) {
        for (const auto& [key, value] : map.entries()) bytes += held_bytes(key, seen) + held_bytes(value, seen);
    };
    size_t own = 0;
    switch (h->kind) {
        case Kind::String: own = sizeof(StringObj); break;
        case Kind::Vec:
            own = sizeof(VecObj);
            items(v.as<VecObj>()->items);
            break;
        case Kind::Option:
            own = sizeof(VariantObj);
            bytes += held_bytes(v.as<VariantObj>()->value, seen);
            break;
        case Kind::HashMap:
            own = sizeof(HashMapObj);
            entries(v.as<HashMapObj>()->map);
            break;
        case Kind::HashSet:
            own = sizeof(HashSetObj);
            entries(v.as<HashSetObj>()->map);
            break;
        default: ADD_FAILURE() << "no size known for kind " << int(h->kind);
    }
    return bytes + static_cast<int64_t>(own);
}

// Each grows or reads through the self-contained natives of the standard library, with keys and
// values long enough to have buffers of their own, and returns what it made.
const char* kMaking = R"(
    use std::collections::HashMap;
    use std::collections::HashSet;
    pub fn inserted() { let m = HashMap::new(); for i in 0..300 { m.insert(`a key that is long ${i}`, `a value that is long ${i}`); } m }
    pub fn replaced() { let m = HashMap::new(); for i in 0..300 { m.insert(`a key that is long ${i % 10}`, [i, `a value that is long ${i}`]); } m }
    pub fn looked_up() {
        let m = HashMap::new();
        for i in 0..10 { m.insert(`k${i}`, `a value that is long ${i}`); }
        let v = [];
        for i in 0..50 {
            let k = `k${i % 12}`;
            v.push(m.get(k));
            v.push(m.get(k).unwrap_or("a default that is long"));
            if m.contains_key(k) { v.push(m.get(k).unwrap()); }
        }
        v
    }
    pub fn members() {
        let s = HashSet::new();
        let v = [];
        for i in 0..300 { let k = `a member that is long ${i % 150}`; v.push(s.contains(k)); v.push(s.insert(k)); }
        [s, v]
    }
    // Removals that close the gaps in place and that give the room back, of keys held and not.
    pub fn removed() {
        let m = HashMap::new();
        let s = HashSet::new();
        for i in 0..300 { m.insert(`a key that is long ${i}`, `a value that is long ${i}`); s.insert(`a member that is long ${i}`); }
        let v = [];
        for i in 0..290 {
            v.push(m.remove(`a key that is long ${i}`));
            v.push(s.remove(`a member that is long ${i}`));
            v.push(m.remove("a key never held"));
        }
        [m, s, v]
    }
    // Appends in place, into the room left and past it, of literals and of templates.
    pub fn appended() { let s = ""; for i in 0..1000 { s += "ab"; s += `x${i}`; s += `${i}`; } s }
    // Past 4096 slots a full Vec grows by a copy of its own (grow_large).
    pub fn pushed() { let v = []; for i in 0..5000 { v.push(if i % 2 == 0 { i } else { `an item that is long ${i}` }); } v }
    // A length and a digit's Option, made with nothing to measure.
    pub fn measured() {
        let v = [];
        for c in "a1b2c3 and a text that is long".chars() { v.push(c.to_digit(16)); }
        [v.len(), v.is_empty(), "a text that is long".len(), "".is_empty(), v]
    }
    // A data constant given again while nothing holds it, and built anew once parts of it are held.
    const LONG_WORDS = ["a constant's text that is long", ["an inner text that is long"]];
    pub fn constants() {
        let v = [];
        for i in 0..6 { if LONG_WORDS.len() == 2 && i % 3 == 0 { v.push(LONG_WORDS[i % 2]); } }
        v.push(LONG_WORDS);
        v
    }
    pub fn counted(text) {
        let counts = HashMap::new();
        for w in text.split(' ') { counts.insert(w, counts.get(w).unwrap_or(0) + 1); }
        counts
    }
)";

TEST(RuneSelfContained, EveryNativeCountsExactlyWhatItMade) {
    auto unit = build_unit(kMaking, *Context::with_std());
    ASSERT_TRUE(unit);
    std::string text;
    for (int i = 0; i < 2000; ++i) text += fmt::format("{}word number {} ", i % 3 == 0 ? "a long " : "", i % 70);
    Vm vm(Context::with_std(), unit);
    for (const char* fn : {"inserted", "replaced", "looked_up", "members", "removed", "appended", "pushed", "measured", "constants", "counted"}) {
        memory::Scope limit(kModMemory);
        {
            Value words = make_string(text);
            const int64_t before = memory::used();
            std::vector<Value> args;
            if (std::string_view(fn) == "counted") args.push_back(words);
            auto r = vm.call(hash_path({fn}), std::move(args), fn);
            ASSERT_TRUE(r) << fn << ": " << r.error().text();
            std::set<const Heap*> seen{words.heap()};  // counted in `before`
            EXPECT_EQ(memory::used() - before, held_bytes(*r, seen)) << fn;
        }
        EXPECT_EQ(memory::used(), 0) << fn << ": something left counted";
    }
}

// Twins on String, one self-contained and one not, that grow the String by `n` bytes: the
// self-contained one measures it itself, as the VM measures the other's receiver after it.
bool grow_string(Value* a, bool measures) {
    auto* s = a[0].as<StringObj>();
    s->s.append(static_cast<size_t>(a[1].as_i64()), 'x');
    if (measures && memory::limited()) remeasure(s);
    return true;
}

std::shared_ptr<const Context> twins_context() {
    ContextBuilder cb;
    cb.install_std();
    ModuleBuilder m = cb.module("twins");
    m.method(types::String, "grow_contained", 2, [](Vm&, Value* a, uint32_t, Value&) { return grow_string(a, true); });
    m.method(types::String, "grow_plain", 2, [](Vm&, Value* a, uint32_t, Value&) { return grow_string(a, false); });
    m.self_contained(types::String, {"grow_contained"});
    return cb.build();
}

const char* kTwins = R"(
    pub fn contained(n) { let s = String::new(); for i in 0..n { s.grow_contained(100); } s.len() }
    pub fn plain(n) { let s = String::new(); for i in 0..n { s.grow_plain(100); } s.len() }
    pub fn spin(v) { let s = ""; loop { s.grow_contained(0); v.push(1); } }
    pub fn endless() { let s = String::new(); loop { s.grow_contained(1000); } }
)";

// Budget left after `fn`(2000), under the mods' memory limit or none.
int64_t budget_left(Vm& vm, const char* fn, bool limited) {
    memory::Scope limit(limited ? kModMemory : memory::kUnlimited);
    budget::Scope budget(10'000'000);
    auto r = vm.call(hash_path({fn}), {Value::i64(2000)}, fn);
    EXPECT_TRUE(r) << fn << ": " << (r ? "" : r.error().text());
    EXPECT_EQ(r ? r->as_i64() : 0, 200'000) << fn;
    EXPECT_EQ(memory::used(), 0) << fn;
    return budget::get();
}

TEST(RuneSelfContained, GrownBuffersDrawOnTheBudgetAsAfterAnyNative) {
    auto context = twins_context();
    auto unit = build_unit(kTwins, *context);
    ASSERT_TRUE(unit);
    Vm vm(context, unit);
    const int64_t contained = budget_left(vm, "contained", true), plain = budget_left(vm, "plain", true);
    EXPECT_EQ(contained, plain);
    // The filling of the grown buffers is charged only under the limit, which measures them.
    EXPECT_LT(plain, budget_left(vm, "plain", false));
    EXPECT_EQ(budget_left(vm, "contained", false), budget_left(vm, "plain", false));
}

TEST(RuneSelfContained, AStopOrABreachEndsTheRunAfterTheCall) {
    auto context = twins_context();
    auto unit = build_unit(kTwins, *context);
    ASSERT_TRUE(unit);
    Vm vm(context, unit);
    for (bool limited : {false, true}) {
        memory::Scope limit(limited ? kModMemory : memory::kUnlimited);
        std::atomic<bool> stop = true;
        budget::StopScope watched(&stop);
        Value pushes = make_vec({});
        auto e = vm.execute(hash_path({"spin"}), {pushes}, "spin");
        ASSERT_TRUE(e);
        budget::Scope budget(3'000'000);
        EXPECT_EQ(e->resume(), Status::Limited) << limited;
        // Stopped at the loop's first taken jump after the native, not when the budget ran out.
        EXPECT_LE(pushes.as<VecObj>()->items.size(), 1u) << limited;
    }
    memory::Scope limit(200'000);
    budget::Scope budget(50'000'000);
    auto r = vm.call(hash_path({"endless"}), {}, "endless");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ErrorKind::OutOfMemory) << r.error().text();
    EXPECT_LE(memory::used(), 0);
}

}  // namespace
}  // namespace rune::testing
