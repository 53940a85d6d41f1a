// The host side of embedding: registration metadata and conflicts, calls by name, hash and
// stored closure, budgets, shared objects held by the host, and VMs on several threads.
#include <thread>

#include <gtest/gtest.h>

#include "counter_module.h"
#include "harness.h"
#include "rune/budget.h"

namespace rune::testing {
namespace {

// Metadata is read back from the built context, not from the modules, so this covers what survives
// installation. Free functions and associated ones such as `Counter::new` are both found by the
// hash of their full path. Doc lines keep the space that follows the comment marker.
TEST(RuneEmbedHost, FunctionsKeepArgumentNamesAndDocs) {
    auto context = counter_context();
    ASSERT_TRUE(context);
    const NativeEntry* twice = context->lookup(hash_path_text("counters::twice"));
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->arity, 1);
    EXPECT_EQ(twice->arg_names, (std::vector<std::string>{"f"}));
    EXPECT_EQ(twice->docs, (std::vector<std::string>{" Calls `f` with 0, then 1.", " Returns both results."}));
    const NativeEntry* made = context->lookup(hash_path_text("Counter::new"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->docs, (std::vector<std::string>{" Makes a counter starting at `n`."}));
    // A method is found by its instance-function hash and by its path, with the same names.
    const TypeInfo& counter = context->type(hash_type("Counter"))->info;
    // The instance hash combines the type's hash with the hash of the bare method name, so it
    // needs no path text.
    const NativeEntry* add = context->lookup(hash_instance_fn(counter.hash, hash_ident("add")));
    ASSERT_TRUE(add);
    // The receiver counts as an argument: `self` and `k` make 2.
    EXPECT_EQ(add->arity, 2);
    EXPECT_EQ(context->lookup(hash_path_text("Counter::add"))->arg_names, (std::vector<std::string>{"self", "k"}));
    EXPECT_EQ(context->type(hash_type("Counter"))->field_names, (std::vector<std::string>{"n", "label", "speed"}));
    EXPECT_EQ(context->constant(hash_path_text("counters::LIMIT"))->as_i64(), 10);
}

// Registration calls do not report a clash themselves; the module keeps it and `status()` hands it
// out afterwards. Each case uses a fresh module, so the error read can only come from that case.
TEST(RuneEmbedHost, TakenNamesFailTheBuild) {
    Module twice("m");
    twice.function("f", [] {});
    // The parameter lists differ, yet this clashes: a function is keyed by its path alone, so
    // there is no overloading.
    twice.function("f", [](int64_t) {});
    EXPECT_EQ(twice.status().error(), fmt::format("Function `m::f` already exists with hash `{}`", hash_text(hash_path_text("m::f"))));

    Module fields;
    // Messages use the script name `Thing`, not the name of the C++ type behind it.
    auto t = fields.type<Counter>("Thing");
    t.getter("n", [](const Counter& c) { return c.n; });
    t.getter("n", [](const Counter& c) { return c.n; });
    EXPECT_EQ(fields.status().error(), "Field function `GET` for field `n` already exists on type `Thing`");

    Module methods;
    auto m = methods.type<Counter>("Thing");
    m.method("go", [](const Counter&) {});
    // Taking the receiver as const or mutable does not make a second method either.
    m.method("go", [](Counter&) {});
    EXPECT_EQ(methods.status().error(), "Instance function `go` already exists on type `Thing`");

    // CLONE is also the `clone` method; HASH is one key function.
    Module clones;
    auto c1 = clones.type<Counter>("Thing");
    c1.method("clone", [](const Counter& c) { return c; });
    // The protocol also claims the name `clone`, which the line before has taken, so the message
    // speaks of an instance function and not of a protocol.
    c1.protocol(Protocol::Clone, [](const Counter& c) { return c; });
    EXPECT_EQ(clones.status().error(), "Instance function `clone` already exists on type `Thing`");
    Module hashes;
    auto h1 = hashes.type<Counter>("Thing");
    h1.hash([](const Counter& c) { return c.n; });
    // The two keys have different types, but a type has one HASH slot, so the second is refused.
    h1.hash([](const Counter& c) { return c.label; });
    EXPECT_EQ(hashes.status().error(), "Protocol function `HASH` already exists on type `Thing`");

    // A conflict with what the context holds installs nothing of the module.
    ContextBuilder b;
    b.install_std();
    Module clash("std::io");
    // Registered ahead of the clashing `println`, so an install that stopped halfway would leave
    // `fresh` behind for the lookup below to find.
    clash.function("fresh", [] {});
    clash.function("println", [](std::string_view) {});
    EXPECT_EQ(b.install(std::move(clash)).error(),
              fmt::format("Function `std::io::println` already exists with hash `{}`", hash_text(hash_path_text("std::io::println"))));
    EXPECT_FALSE(b.build()->lookup(hash_path_text("std::io::fresh")));

    ContextBuilder c;
    // Each call of `counter_type()` returns a new module, so the second install clashes on the
    // type name and not because a module is reused.
    ASSERT_TRUE(c.install(counter_type()));
    EXPECT_EQ(c.install(counter_type()).error(), "Type `Counter` already exists");
    Module heap("m");
    // A string value is refused as a constant, while the integer `counters::LIMIT` is accepted.
    heap.constant("S", make_string("x"));
    EXPECT_FALSE(heap.status());
}

// Covers each way into a unit from the host. Mistakes such as a wrong argument count, a missing
// entry or a value that is not callable come back as errors, and the same VM goes on to serve the
// next call.
TEST(RuneEmbedHost, CallsByNameHashAndStoredClosures) {
    auto context = counter_context();
    auto unit = build_unit(R"(
        pub fn add(a, b) { a + b }
        pub mod tests { pub fn jumps() { 7 } }
        pub fn make(k) { |x| x * k }
        pub fn later() { || 42 }
        pub fn spin() { let n = 0; loop { n += 1; } }
    )", *context);
    ASSERT_TRUE(unit);
    Vm vm(context, unit);
    EXPECT_TRUE(vm.has_function("tests::jumps"));
    EXPECT_FALSE(vm.has_function("init"));
    EXPECT_EQ(vm.call_path("add", {Value::i64(2), Value::i64(3)})->as_i64(), 5);
    // Hashing the path's parts finds the same function that the text `tests::jumps` names.
    EXPECT_EQ(vm.call(hash_path({"tests", "jumps"}), {})->as_i64(), 7);
    EXPECT_EQ(vm.call_path("add", {Value::i64(1)}).error().text(), "Wrong number of arguments 1, expected 2");
    EXPECT_EQ(vm.call_path("init", {}).error().text(),
              fmt::format("Missing entry `init` with hash `{}`", hash_text(hash_path_text("init"))));

    // Callbacks kept by the host between calls, with no argument or one.
    Value times3 = *vm.call_path("make", {Value::i64(3)});
    Value answer = *vm.call_path("later", {});
    EXPECT_EQ(vm.call_value(times3, {Value::i64(5)})->as_i64(), 15);
    EXPECT_EQ(vm.call_value(answer, {})->as_i64(), 42);
    EXPECT_EQ(vm.call_value(answer, {Value::i64(1)}).error().text(), "Wrong number of arguments 1, expected 0");
    EXPECT_EQ(vm.call_value(Value::i64(1), {}).error().text(), "Type `::std::i64` cannot be called since it's not a function");

    // A budget stops a runaway call; a resumable execution continues where it stood.
    {
        // `spin` has no exit, so without this scope the call would never return. The block ends
        // the scope before the next execution starts.
        budget::Scope scope(100'000);
        auto r = vm.call_path("spin", {});
        EXPECT_NE(r.error().text().find("`limited`"), std::string::npos);
    }
    auto e = vm.execute(hash_path_text("add"), {Value::i64(4), Value::i64(4)});
    ASSERT_TRUE(e);
    budget::Scope scope(1'000'000);
    // One resume is enough here: the budget is ample and `add` has nothing to wait for, so 4 + 4
    // is ready at once.
    EXPECT_EQ(e->resume(), Status::Complete);
    EXPECT_EQ(e->value().as_i64(), 8);
}

// The list given to the context is the one `counters::track` fills, so the test can compare the
// handle a script returns with the one the host stored.
TEST(RuneEmbedHost, HostAndScriptShareObjects) {
    auto host = std::make_shared<HostList>();
    auto context = counter_context(host);
    auto unit = build_unit(R"(
        pub fn keep() { let c = Counter::new(5); counters::track(c); c }
        pub fn bump(c) { c.n += 1; c.n }
        pub fn hold(c, f) { c.with_mut(f) }
    )", *context);
    Vm vm(context, unit);
    Value c = *vm.call_path("keep", {});
    ASSERT_EQ(host->counters.size(), 1u);
    auto shared = Shared<Counter>::from(c);
    ASSERT_TRUE(shared);
    // This checks identity, not equal contents: a copy with the same `n` would fail.
    EXPECT_TRUE(shared->same(host->counters[0]));
    EXPECT_FALSE(Shared<Counter>::from(Value::i64(1)));
    // A write through the host handle is seen by scripts, and the other way round.
    (*shared->try_write())->n = 20;
    EXPECT_EQ(vm.call_path("bump", {c})->as_i64(), 21);
    EXPECT_EQ((*host->counters[0].try_read())->n, 21);
    {
        // While this guard lives, writing is refused to host and script alike. `try_write` just
        // yields nothing, while `write` gives the reason, the same text the script call fails
        // with.
        auto reading = shared->try_read();
        EXPECT_FALSE(shared->try_write());
        EXPECT_EQ(shared->write().error().text(), "Cannot write, value has snapshot --000001 and is not available for writing");
        EXPECT_EQ(vm.call_path("bump", {c}).error().text(),
                  "Cannot write, value has snapshot --000001 and is not available for writing");
    }
    // The read guard went with its block, so writing works again.
    EXPECT_TRUE(shared->try_write());
    // The script drops its handles; the host's keeps the object alive.
    c = Value();
    EXPECT_EQ((*host->counters[0].try_read())->n, 21);
}

// Context and unit are shared read-only between the threads; each thread has its own VM, budget
// and counter.
TEST(RuneEmbedHost, VmsOnSeveralThreadsShareContextAndUnit) {
    auto context = counter_context();
    auto unit = build_unit(R"(
        pub fn work(n) {
            let c = Counter::new(0);
            let i = 0;
            while i < n { c.n += 1; c.add(1); i += 1; }
            format!("{}", c)
        }
    )", *context);
    // Sized up front so that each thread writes its own element and the vector never reallocates;
    // no lock is needed.
    std::vector<std::string> results(4);
    {
        // The threads join when this vector is destroyed at the block's end, so the results are
        // complete before they are read below.
        std::vector<std::jthread> threads;
        for (size_t t = 0; t < results.size(); ++t)
            threads.emplace_back([&, t] {
                Vm vm(context, unit);
                budget::Scope scope(50'000'000);
                auto r = vm.call_path("work", {Value::i64(10'000)});
                // A failure is stored as text, so it shows up in the comparison on the main
                // thread. Each of the 10000 rounds adds 1 through the field and 1 through `add`,
                // hence 20000.
                results[t] = r ? r->as<StringObj>()->s : r.error().text();
            });
    }
    for (const auto& r : results) EXPECT_EQ(r, "Counter(20000)");
}

}  // namespace
}  // namespace rune::testing
