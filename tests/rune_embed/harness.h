#pragma once
// Compiles a script against a context and gives a VM over it, for the embedding tests.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rune/compiler/compile.h"
#include "rune/render_diagnostics.h"
#include "rune/vm.h"

namespace rune::testing {

inline std::shared_ptr<const Unit> build_unit(const std::string& text, const Context& context) {
    Sources sources;
    sources.add(Source("test.rn", text, std::nullopt));
    Diagnostics diagnostics;
    auto unit = compiler::compile(sources, context, diagnostics);
    EXPECT_TRUE(unit) << render_diagnostics(diagnostics, sources);
    return unit ? *unit : nullptr;
}

// The value `pub fn value()` of the script returns. `items` are more items of the file.
// Values of script types refer to their unit, so the units are kept for the test run.
inline Value script_value(const std::string& body, const std::string& items = "") {
    static std::vector<std::shared_ptr<const Unit>> units;
    auto unit = build_unit(items + "\npub fn value() { " + body + " }", *Context::with_std());
    units.push_back(unit);
    Vm vm(Context::with_std(), unit);
    auto r = vm.call_path("value", {});
    EXPECT_TRUE(r) << (r ? "" : r.error().text());
    return r ? *r : Value();
}

}  // namespace rune::testing
