#pragma once
// Compiled test programs, and runs of them in budget slices: for the tests that hold a fast
// path to the results, counts and stop positions of the plain code.
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "rune/compiler/compile.h"
#include "rune/render_diagnostics.h"
#include "rune/vm.h"

namespace rune::testing {

// The unit of one source text, compiled with the standard context; null (with a test failure
// showing the diagnostics) when it does not compile.
inline std::shared_ptr<const Unit> compile_text(std::string_view name, std::string_view text) {
    Sources sources;
    sources.add(Source(std::string(name), std::string(text)));
    Diagnostics diagnostics;
    auto unit = compile(sources, *Context::with_std(), diagnostics);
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

}  // namespace rune::testing
