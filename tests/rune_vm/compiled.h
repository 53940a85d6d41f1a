#pragma once
// Compiled test programs, and runs of them in budget slices: for the tests that hold a fast
// path to the results, counts and stop positions of the plain code.
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "rune/compiler/compile.h"
#include "rune/memory.h"
#include "rune/render_diagnostics.h"
#include "rune/vm.h"

namespace rune::testing {

// The unit of one source text, compiled with the standard context; null (with a test failure
// showing the diagnostics) when it does not compile.
inline std::shared_ptr<const Unit> compile_text(std::string_view name, std::string_view text) {
    Sources sources;
    sources.add(Source(std::string(name), std::string(text)));
    Diagnostics diagnostics;
    auto unit = compiler::compile(sources, *Context::with_std(), diagnostics);
    EXPECT_TRUE(unit) << render_diagnostics(diagnostics, sources);
    return unit ? *unit : nullptr;
}

// One integer argument, or none for a negative one.
inline std::vector<Value> arguments(int64_t arg) {
    return arg < 0 ? std::vector<Value>{} : std::vector<Value>{Value::i64(arg)};
}

// What a call of `fn` on `arguments(arg)` gave under a budget: the value's Debug text or
// "error: " and the message, the instructions it used and, for an error, the function and
// position of its trace's first entry and the trace's length.
struct ExpectedCall {
    const char* fn;
    int64_t arg;
    std::string expected;
    int64_t used;
    const char* raised_in = nullptr;
    uint32_t at = 0;
    size_t depth = 0;
};

inline void expect_call(const std::shared_ptr<const Unit>& unit, const ExpectedCall& c) {
    constexpr int64_t kBudget = 1'000'000;
    budget::Scope scope(kBudget);
    Vm vm(Context::with_std(), unit);
    auto e = vm.execute(hash_path({c.fn}), arguments(c.arg), c.fn);
    ASSERT_TRUE(e) << c.fn;
    Status s = e->resume();
    std::string text = s == Status::Complete ? debug_text(e->value()) : "error: " + e->error().message;
    EXPECT_EQ(text, c.expected) << c.fn << " " << c.arg;
    EXPECT_EQ(kBudget - budget::get(), c.used) << c.fn << " " << c.arg;
    if (s != Status::Error) return;
    ASSERT_TRUE(c.raised_in) << c.fn;
    const auto& trace = e->error().trace;
    ASSERT_EQ(trace.size(), c.depth) << c.fn;
    const FunctionInfo* raised = unit->function_at(trace[0].ip);
    ASSERT_TRUE(raised) << c.fn;
    EXPECT_EQ(raised->path_text(), c.raised_in) << c.fn;
    EXPECT_EQ(trace[0].ip - raised->entry, c.at) << c.fn;
}

// `fn` (no arguments) under a budget of 1,000, with a memory limit of 1,000 bytes, where it gives
// `value` after `used` instructions, and of 100, where it fails with the breach at its next call,
// in the frame of `raised_in`, after `used_to_breach`.
struct ExpectedBreach {
    const char* fn;
    std::string value;
    int64_t used;
    const char* raised_in;
    int64_t used_to_breach;
};

inline void expect_breach(const std::shared_ptr<const Unit>& unit, const ExpectedBreach& c) {
    for (int64_t limit : {100, 1000}) {
        budget::Scope scope(1'000);
        memory::Scope memory(limit);
        Vm vm(Context::with_std(), unit);
        auto r = vm.call(hash_path({c.fn}), {}, c.fn);
        if (limit == 1000) {
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_EQ(debug_text(*r), c.value);
            EXPECT_EQ(budget::get(), 1'000 - c.used);
            continue;
        }
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, "Out of memory: script values exceeded the limit of `100` bytes");
        ASSERT_EQ(r.error().trace.size(), 2u);
        EXPECT_EQ(unit->function_at(r.error().trace[0].ip)->path_text(), c.raised_in);
        EXPECT_EQ(budget::get(), 1'000 - c.used_to_breach);
    }
}

// An execution run to its end in slices of a fixed budget.
struct SlicedRun {
    Status status = Status::Limited;
    uint64_t slices = 0;
    int64_t left = 0;                         // the budget left after the last slice
    uint64_t stops = 1469598103934665603ull;  // FNV-1a over every stop position and budget left
};

inline SlicedRun run_sliced(Execution& e, int64_t slice) {
    SlicedRun run;
    do {
        budget::Scope scope(slice);
        run.status = e.resume();
        ++run.slices;
        run.left = budget::get();
        run.stops = (run.stops ^ e.ip()) * 1099511628211ull;
        run.stops = (run.stops ^ static_cast<uint64_t>(run.left)) * 1099511628211ull;
    } while (run.status == Status::Limited);
    return run;
}

// `fn` on `args` run in slices of `slice` instructions, in a VM of its own, with what it gave:
// the value's Debug text, or "error: " and the message (also when the call cannot start).
struct Sliced : SlicedRun {
    std::string text;
};

inline Sliced run_sliced(const std::shared_ptr<const Unit>& unit, const char* fn, std::vector<Value> args,
                         int64_t slice) {
    Vm vm(Context::with_std(), unit);
    auto e = vm.execute(hash_path({fn}), std::move(args), fn);
    Sliced out;
    if (!e) {
        out.status = Status::Error;
        out.text = "error: " + e.error().message;
        return out;
    }
    static_cast<SlicedRun&>(out) = run_sliced(*e, slice);
    out.text = out.status == Status::Complete ? debug_text(e->value()) : "error: " + e->error().message;
    return out;
}

// `fn` on `arguments(arg)` in slices of `slice` gave `slices` slices, `left` budget after the
// last, `stops` as the fingerprint of its stop positions and budgets left, and, where given,
// `text` as its outcome.
struct ExpectedSlices {
    const char* fn;
    int64_t arg;
    int64_t slice;
    uint64_t slices;
    int64_t left;
    uint64_t stops;
    const char* text = nullptr;
};

// The run, for a caller's further checks.
inline Sliced expect_slices(const std::shared_ptr<const Unit>& unit, const ExpectedSlices& c) {
    Sliced run = run_sliced(unit, c.fn, arguments(c.arg), c.slice);
    const std::string what = std::string(c.fn) + " in slices of " + std::to_string(c.slice);
    if (c.text) {
        EXPECT_EQ(run.text, c.text) << what;
    }
    EXPECT_EQ(run.slices, c.slices) << what;
    EXPECT_EQ(run.left, c.left) << what;
    EXPECT_EQ(run.stops, c.stops) << what;
    return run;
}

}  // namespace rune::testing
