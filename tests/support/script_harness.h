#pragma once
// One compiled script against the test runner's context, for calling its functions by name
// with a World of the test's making lent to the call.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/world/mod.h"
#include "mod_runtime/compile.h"
#include "mod_runtime/mod_sources.h"
#include "rune/budget.h"
#include "scripting/context.h"

class ScriptHarness {
public:
    explicit ScriptHarness(const std::string& text) {
        auto context = scripting::build_test_context(output);
        EXPECT_TRUE(context) << context.error();
        auto built = mod_runtime::compile(*context, mod_runtime::add_source("main", text, std::nullopt), nullptr);
        EXPECT_TRUE(built) << built.error();
        if (built) compiled = std::move(*built);
    }

    // The function's value, or its error's text.
    std::expected<rune::Value, std::string> call(engine::world::World& world, const std::string& function) {
        rune::budget::Scope budget(200'000'000);
        auto result = engine::world::with_lent_world(world, [&] { return compiled.vm->call_path(function, {}); });
        if (!result) return std::unexpected(result.error().full_text());
        return *result;
    }

    std::shared_ptr<scripting::OutputCapture> output = std::make_shared<scripting::OutputCapture>();
    mod_runtime::CompiledMod compiled;
};
