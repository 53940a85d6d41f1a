#pragma once
// One script compiled against the app's context (what mods get) or the test runner's, and
// called by function path with a World lent to the call: how the app's script modules are
// tested from Rune.
#include <gtest/gtest.h>

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/world/script_access.h"
#include "mod_runtime/compile.h"
#include "mod_runtime/mod_sources.h"
#include "rune/budget.h"
#include "scripting/context.h"

class ScriptHost {
public:
    enum class With { App, TestRunner };

    explicit ScriptHost(std::string_view text, With with = With::App) {
        auto context = with == With::App ? scripting::build_context(output) : scripting::build_test_context(output);
        EXPECT_TRUE(context) << (context ? "" : context.error());
        if (context) build(*context, text);
        EXPECT_EQ(build_error_, "");
    }
    // Against a context of the test's making; `output` is then not the context's.
    ScriptHost(const scripting::ScriptContext& context, std::string_view text) { build(context, text); }

    // The compile error's text, empty when the script built.
    const std::string& build_error() const { return build_error_; }

    // The function's value, or its error's full text ("Bad argument #0: ...").
    std::expected<rune::Value, std::string> call(engine::world::World& world, std::string_view path,
                                                 std::vector<rune::Value> args = {}) {
        if (!compiled.vm) return std::unexpected("the script did not build: " + build_error_);
        rune::budget::Scope budget(200'000'000);
        auto result = engine::world::with_lent_world(world, [&] { return compiled.vm->call_path(path, std::move(args)); });
        if (!result) return std::unexpected(result.error().full_text());
        return std::move(*result);
    }

    std::shared_ptr<scripting::OutputCapture> output = std::make_shared<scripting::OutputCapture>();
    mod_runtime::CompiledMod compiled;

private:
    void build(const scripting::ScriptContext& context, std::string_view text) {
        auto built = mod_runtime::compile(context, mod_runtime::add_source("main", text, std::nullopt), nullptr);
        if (!built) {
            build_error_ = built.error();
            return;
        }
        compiled = std::move(*built);
    }
    std::string build_error_;
};
