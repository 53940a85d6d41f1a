/*
 * Builds a script context in which tests can exercise native types: a Counter with methods, fields
 * and operators, a Countdown iterator that a Counter turns into, and small types with odd
 * iteration behaviour. A second module, `counters`, adds functions that call back into the script,
 * convert arguments and results, and inspect values. Its tracking functions share one host list,
 * which the caller also holds. counter_context installs the standard library, then the types, then
 * the functions, and gives back null if either of the last two installs fails.
 */
#include "counter_module.h"

#include <fmt/format.h>

namespace rune::testing {

// Registers the types in a module with no name, so scripts reach `Counter::new` without a module
// path.
Module counter_type() {
    Module m;  // the root module
    auto t = m.type<Counter>("Counter");
    t.associated("new", [](int64_t n) { return Counter{n, "", 1.0}; })
        .args({"n"})
        .docs({" Makes a counter starting at `n`."});
    // Returns the total after the addition: with n at 5, `add(3)` gives 8 and leaves n at 8.
    t.method("add", [](Counter& self, int64_t k) { return self.n += k; }).args({"self", "k"});
    t.method("get", [](const Counter& self) { return self.n; }).args({"self"});
    // A method and a field share the name `label`.
    t.method("label", [](const Counter& self) { return "label: " + self.label; });
    // Calls back into the script while holding the counter exclusively.
    t.method("with_mut", [](Vm& vm, Counter& self, const Value& f) {
        // Done before the callback, so the 100 stays added even when `f` fails.
        self.n += 100;
        return vm.callback(f, {});
    });
    // Calls back while holding it shared.
    t.method("with_ref", [](Vm& vm, const Counter&, const Value& f) { return vm.callback(f, {}); });

    t.getter("n", [](const Counter& c) { return c.n; });
    // The check comes before the write, so a refused value leaves n as it was. Zero is accepted;
    // -1 gives `counter.n: -1 is negative`.
    t.setter("n", [](Counter& c, int64_t v) -> std::expected<void, std::string> {
        if (v < 0) return std::unexpected(fmt::format("counter.n: {} is negative", v));
        c.n = v;
        return {};
    });
    t.field_fn(FieldProtocol::AddAssign, "n", [](Counter& c, int64_t v) { c.n += v; });
    // Tests the difference before storing it: with n at 3, subtracting 3 leaves 0, while
    // subtracting 5 is refused and n stays 3.
    t.field_fn(FieldProtocol::SubAssign, "n", [](Counter& c, int64_t v) -> std::expected<void, std::string> {
        if (c.n - v < 0) return std::unexpected("counter.n would become negative");
        c.n -= v;
        return {};
    });
    t.getter("label", [](const Counter& c) { return c.label; });
    t.setter("label", [](Counter& c, std::string_view v) { c.label = v; });
    t.getter("speed", [](const Counter& c) { return c.speed; });
    t.setter("speed", [](Counter& c, double v) { c.speed = v; });
    t.fields({"n", "label", "speed"});

    // Makes a new Counter and leaves the left operand alone, unlike AddAssign below, which changes
    // the counter in place.
    t.protocol(Protocol::Add, [](const Counter& c, int64_t k) { return Counter{c.n + k, c.label, c.speed}; });
    t.protocol(Protocol::AddAssign, [](Counter& c, int64_t k) { c.n += k; });
    t.protocol(Protocol::Neg, [](const Counter& c) { return Counter{-c.n, c.label, c.speed}; });
    // Takes a raw Value so that comparing with something other than a Counter answers false
    // instead of failing on the argument's type.
    t.protocol(Protocol::PartialEq, [](const Counter& c, const Value& other) {
        auto o = Shared<Counter>::from(other);
        if (!o) return false;
        // The other counter may be held exclusively, for example inside `with_mut`; it then cannot
        // be read and the answer is false.
        auto r = o->try_read();
        return r && (*r)->n == c.n;
    });
    t.protocol(Protocol::PartialCmp, [](const Counter& c, const Counter& o) {
        return Value::ordering(c.n < o.n ? Ordering::Less : c.n > o.n ? Ordering::Greater : Ordering::Equal);
    });
    // The element is computed, not stored: with n at 4, index 3 gives 12. There is no upper bound,
    // only the refusal of negative indexes.
    t.protocol(Protocol::IndexGet, [](const Counter& c, int64_t i) -> std::expected<int64_t, std::string> {
        if (i < 0) return std::unexpected("negative index");
        return c.n * i;
    });
    // `for x in counter` counts down from n.
    t.protocol(Protocol::IntoIter, [](const Counter& c) { return Countdown{1, c.n}; });
    // Clones keep the label with a mark, so a test can tell a clone from a shared handle.
    t.protocol(Protocol::Clone, [](const Counter& c) { return Counter{c.n, c.label + "'", c.speed}; });
    t.hash([](const Counter& c) { return std::pair{c.n, c.label}; });
    t.display([](const Counter& c) { return fmt::format("Counter({})", c.n); });
    // Doubled braces print as single ones and `{:?}` quotes the label, giving `Counter { n: 3,
    // label: "a" }`.
    t.debug([](const Counter& c) { return fmt::format("Counter {{ n: {}, label: {:?} }}", c.n, c.label); });

    // Holds the numbers still to come as a range with both ends included; it is empty once high is
    // below low.
    auto d = m.type<Countdown>("Countdown");
    d.associated("new", [](int64_t from) { return Countdown{1, from}; });
    // Takes from the high end: {1, 3} yields 3, 2, 1 and then nothing. A start of 0 or less yields
    // nothing at all.
    d.protocol(Protocol::Next, [](Countdown& c) -> std::optional<int64_t> {
        if (c.high < c.low) return std::nullopt;
        return c.high--;
    });
    // Takes from the low end of the same range, so mixed calls never repeat a number: from {1, 3},
    // Next gives 3, NextBack gives 1, Next gives 2, and both are then done.
    d.protocol(Protocol::NextBack, [](Countdown& c) -> std::optional<int64_t> {
        if (c.high < c.low) return std::nullopt;
        return c.low++;
    });
    // The type's own method wins over the Iterator method of the same name.
    d.method("count", [](const Countdown& c) { return fmt::format("{} left", c.high - c.low + 1); });

    auto token = m.type<Token>("Token");
    token.associated("new", [] { return Token{}; });
    // Gives back another Token, a type for which no Next is registered here.
    token.protocol(Protocol::IntoIter, [](const Token&) { return Token{}; });
    auto broken = m.type<Broken>("Broken");
    broken.associated("new", [] { return Broken{}; });
    // Returns a bare integer where Countdown's Next returns an optional, so it has no way to
    // signal an end.
    broken.protocol(Protocol::Next, [](const Broken&) { return 1; });
    return m;
}

// The functions that use `host` each capture their own shared_ptr to it, so the list lives at
// least as long as they do.
Module counters_module(std::shared_ptr<HostList> host) {
    Module m("counters");
    m.constant("LIMIT", Value::i64(10));
    // Stops at the first failing call and passes that error on, dropping any earlier result. With
    // `|x| x + 10` it returns [10, 11].
    m.function("twice", [](Vm& vm, Value f) -> std::expected<Value, VmError> {
        std::vector<Value> out;
        for (int i = 0; i < 2; ++i) {
            auto r = vm.callback(f, {Value::i64(i)});
            if (!r) return std::unexpected(std::move(r.error()));
            out.push_back(std::move(*r));
        }
        return make_vec(std::move(out));
    }).args({"f"}).docs({" Calls `f` with 0, then 1.", " Returns both results."});
    // Runs `f` and hands back its error text instead of failing.
    m.function("catch", [](Vm& vm, Value f) -> Value {
        auto r = vm.callback(f, {});
        if (r) return make_ok(std::move(*r));
        return make_err(make_string(r.error().text()));
    });
    // Never succeeds. The message is copied into a string of its own, since the error outlives the
    // view it came from.
    m.function("fail", [](std::string_view message) -> std::expected<void, std::string> {
        return std::unexpected(std::string(message));
    });
    m.function("kind", [](const Value& v) { return v.type_name(); });
    m.function("is_counter", [](const Value& v) { return is_native<Counter>(v); });
    // Asks the handles themselves and does not go through the PartialEq protocol.
    m.function("same", [](Shared<Counter> a, Shared<Counter> b) { return a.same(b); });
    m.function("same_token", [](Shared<Token> a, Shared<Token> b) { return a.same(b); });
    m.function("sum", [](std::vector<int64_t> xs) {
        int64_t s = 0;
        for (int64_t x : xs) s += x;
        return s;
    });
    m.function("or_zero", [](std::optional<double> x) { return x.value_or(0.0); });
    m.function("pair", [](double a, bool b) { return std::pair{a, b}; });
    m.function("add_f", [](double a, double b) { return a + b; });
    // The sum is made in 64 bits, so 255 and 1 give 256 instead of wrapping.
    m.function("add_u8", [](uint8_t a, int64_t b) { return a + b; });
    // Stores the handle without looking for duplicates, so a counter tracked twice counts twice in
    // the two functions below.
    m.function("track", [host](Shared<Counter> c) { host->counters.push_back(std::move(c)); });
    // How many tracked counters a host walk would skip right now.
    m.function("busy", [host]() {
        int64_t busy = 0;
        for (const auto& c : host->counters)
            if (!c.try_read()) ++busy;
        return busy;
    });
    // Leaves out counters that cannot be read now: with 5, 7 and 9 tracked and the 7 held
    // exclusively, the total is 14 and `busy` gives 1.
    m.function("host_total", [host]() {
        int64_t total = 0;
        for (const auto& c : host->counters)
            if (auto r = c.try_read()) total += (*r)->n;
        return total;
    });
    return m;
}

// Returns null when an install fails, so callers must check before use. The second install is
// tried only after the first succeeds.
std::shared_ptr<const Context> counter_context(std::shared_ptr<HostList> host) {
    ContextBuilder b;
    b.install_std();
    auto ok = b.install(counter_type());
    if (ok) ok = b.install(counters_module(std::move(host)));
    if (!ok) return nullptr;
    return b.build();
}

}  // namespace rune::testing
