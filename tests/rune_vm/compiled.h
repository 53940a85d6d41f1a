#pragma once
// Compiled programs for the VM tests, and runs of them in budget slices.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "rune/compiler/compile.h"
#include "rune/render_diagnostics.h"
#include "rune/vm.h"

namespace rune::testing {

// The unit of one source text; null, with a test failure, when it does not compile.
inline std::shared_ptr<const Unit> compile_text(std::string_view name, std::string_view text) {
    Sources sources;
    sources.add(Source(std::string(name), std::string(text)));
    Diagnostics diagnostics;
    auto unit = compile(sources, *Context::with_std(), diagnostics);
    EXPECT_TRUE(unit) << render_diagnostics(diagnostics, sources);
    return unit ? *unit : nullptr;
}

// `fn(n)` run in slices of `slice` instructions: how many slices, the budget left after the
// last, an FNV-1a hash over every slice's stop position and budget left, and the value.
struct Sliced {
    Status status = Status::Error;
    uint64_t slices = 0;
    int64_t left = 0;
    uint64_t stops = 1469598103934665603ull;
    Value value;
};

inline Sliced run_sliced(const std::shared_ptr<const Unit>& unit, const char* fn, int64_t n, int64_t slice) {
    Vm vm(Context::with_std(), unit);
    auto e = vm.execute(hash_path({fn}), {Value::i64(n)}, fn);
    Sliced out;
    if (!e) return out;
    do {
        budget::Scope scope(slice);
        out.status = e->resume();
        ++out.slices;
        out.left = budget::get();
        out.stops = (out.stops ^ e->ip()) * 1099511628211ull;
        out.stops = (out.stops ^ static_cast<uint64_t>(out.left)) * 1099511628211ull;
    } while (out.status == Status::Limited);
    if (out.status == Status::Complete) out.value = e->value();
    return out;
}

}  // namespace rune::testing
