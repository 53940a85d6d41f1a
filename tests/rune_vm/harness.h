#pragma once
// Builds small programs by hand and runs them, for the VM tests.
#include <cmath>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rune/memory.h"
#include "rune/value_format.h"
#include "rune/objects.h"
#include "rune/unit.h"
#include "rune/vm.h"

namespace rune::testing {

// The outcome of a call: the Debug text of the value, or "error: " and the error text.
struct Outcome {
    std::string text;
    std::optional<VmError> error;
    Value value;
};

inline std::string debug_text(const Value& v) {
    std::string s;
    debug(v, s);
    return s;
}

inline Outcome run(const std::shared_ptr<const Unit>& unit, std::string_view fn, std::vector<Value> args = {},
                   std::shared_ptr<OutputSink> sink = nullptr) {
    Vm vm(Context::with_std(), unit);
    vm.set_output(std::move(sink));
    auto r = vm.call(hash_path_text(fn), std::move(args), fn);
    if (!r) return Outcome{"error: " + r.error().message, r.error(), Value()};
    return Outcome{debug_text(*r), std::nullopt, *r};
}

// fn op(a, b) { a <op> b }
inline Outcome binary(Op op, Value a, Value b) {
    UnitBuilder ub;
    FunctionBuilder f = ub.function({"op"}, 2);
    uint16_t r = f.reg();
    f.emit(op, r, 0, 1);
    f.emit(Op::Return, r);
    f.finish();
    return run(ub.build(), "op", {std::move(a), std::move(b)});
}

// fn m(receiver, args...) { receiver.<name>(args...) }, with optional turbofish types.
inline Outcome method(std::string_view name, std::vector<Value> args, std::initializer_list<Hash> params = {}) {
    UnitBuilder ub;
    auto n = static_cast<uint16_t>(args.size());
    FunctionBuilder f = ub.function({"m"}, n);
    uint16_t r = f.reg();
    Hash h = params.size() ? hash_with_params(hash_ident(name), params) : hash_ident(name);
    f.emit(Op::CallMethod, r, 0, n, static_cast<int32_t>(ub.method_site(name, h)));
    f.emit(Op::Return, r);
    f.finish();
    return run(ub.build(), "m", std::move(args));
}

// fn f(args...) { <path>(args...) }
inline Outcome call_path(std::string_view path, std::vector<Value> args) {
    UnitBuilder ub;
    auto n = static_cast<uint16_t>(args.size());
    FunctionBuilder f = ub.function({"f"}, n);
    uint16_t r = f.reg();
    f.emit(Op::Call, r, 0, n, static_cast<int32_t>(ub.call_site(hash_path_text(path))));
    f.emit(Op::Return, r);
    f.finish();
    return run(ub.build(), "f", std::move(args));
}

inline Value str(std::string s) { return make_string(std::move(s)); }
inline Value i(int64_t v) { return Value::i64(v); }
inline Value u(uint64_t v) { return Value::u64(v); }
inline Value f(double v) { return Value::f64(v); }
inline Value vec(std::vector<Value> v) { return make_vec(std::move(v)); }
inline Value tup(std::vector<Value> v) { return make_tuple(std::move(v)); }
inline Value obj(std::vector<std::pair<std::string, Value>> entries) {
    auto* o = new ObjectObj();
    for (auto& [k, v] : entries) o->map.insert(k, v);
    return Value::adopt(o);
}

// A call of `fn` (on `arg`, or none when it is negative) under a budget of `budget`
// instructions: the outcome's text, the instructions it used and an error's position in `fn`.
struct CountedRun {
    std::string text;
    int64_t used = 0;
    std::optional<uint32_t> error_at;
};

inline CountedRun run_counted(const std::shared_ptr<const Unit>& unit, const char* fn, int64_t arg, int64_t budget) {
    Vm vm(Context::with_std(), unit);
    budget::Scope scope(budget);
    std::vector<Value> args;
    if (arg >= 0) args.push_back(Value::i64(arg));
    auto e = vm.execute(hash_path({fn}), std::move(args), fn);
    if (!e) return {"error: " + e.error().message, 0, std::nullopt};
    Status s = e->resume();
    CountedRun out{s == Status::Complete ? debug_text(e->value()) : "error: " + e->error().message, budget - budget::get(),
                   std::nullopt};
    if (s == Status::Error && !e->error().trace.empty())
        out.error_at = e->error().trace[0].ip - unit->functions[*unit->function(hash_path({fn}))].entry;
    return out;
}

// What a counted run of `fn` gives: `expected` after `used` instructions, and for an error its
// position `at` in `fn`; under a memory limit of `memory_limit` bytes where that is not 0.
struct ExpectedCount {
    const char* fn;
    int64_t arg;  // negative: no argument
    std::string expected;
    int64_t used;  // instructions
    uint32_t at;
    int64_t memory_limit = 0;
};

inline void expect_counted(const std::shared_ptr<const Unit>& unit, const ExpectedCount& c, int64_t budget) {
    std::optional<memory::Scope> limit;
    if (c.memory_limit) limit.emplace(c.memory_limit);
    const CountedRun r = run_counted(unit, c.fn, c.arg, budget);
    EXPECT_EQ(r.text, c.expected) << c.fn;
    EXPECT_EQ(r.used, c.used) << c.fn;
    if (r.text.starts_with("error: ")) {
        EXPECT_EQ(r.error_at, c.at) << c.fn;
    }
}

}  // namespace rune::testing
