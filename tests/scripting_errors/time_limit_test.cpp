// The host's time slices meet native callbacks: long legitimate work inside a `sort_by`
// comparator or a `fold` closure finishes, and an endless comparator is stopped at its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "mod_runtime/compile.h"
#include "mod_runtime/mod_sources.h"
#include "rune/value_format.h"
#include "scripting/context.h"
#include "scripting/script_error.h"
#include "scripting/time_limit.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path folder = fs::path(MORVIC_TEST_FIXTURES) / "scripting_errors" / "callbacks";

struct CallbacksMod {
    mod_runtime::CompiledMod mod;

    CallbacksMod() {
        auto context = scripting::build_context(std::make_shared<scripting::OutputCapture>());
        if (!context) throw std::runtime_error(context.error());
        const mod_runtime::ModSources sources = mod_runtime::mod_sources(folder.parent_path(), folder);
        mod_runtime::ModSourcesLoader loader(sources);
        auto source = mod_runtime::add_module_file(folder / "mod.rn");
        if (!source) throw std::runtime_error(source.error());
        auto built = mod_runtime::compile(*context, std::move(*source), &loader);
        if (!built) throw std::runtime_error(built.error());
        mod = std::move(*built);
    }

    std::expected<rune::Value, scripting::CallError> run(std::string_view function, std::chrono::milliseconds limit) {
        return scripting::run_with_time_limit(mod.vm->execute(rune::hash_path_text(function), {}, function),
                                              std::chrono::steady_clock::now(), limit);
    }
};

std::string shown(const std::expected<rune::Value, scripting::CallError>& result, const rune::Sources& sources) {
    if (!result) return scripting::report_script_error(result.error(), 20, &sources, folder / "mod.rn", true);
    std::string text;
    rune::debug(*result, text);
    return text;
}

// The app gives a call 20 s; a busy machine or a sanitized build takes longer over the same
// work, so a call's limit here is the larger of that and four times what the same call took
// first with no limit to speak of, measured in the same run.
std::chrono::milliseconds limit_for(CallbacksMod& m, std::string_view function) {
    const auto start = std::chrono::steady_clock::now();
    (void)m.run(function, 1h);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return std::max<std::chrono::milliseconds>(20s, 4 * took);
}

TEST(TimeLimitCallbacks, LongWorkInsideCallbacksFinishes) {
    CallbacksMod m;
    for (const auto& [function, result] : {std::pair{"init", "[0, 999, 400000]"}, std::pair{"fold_numbers", "8999994"}})
        EXPECT_EQ(shown(m.run(function, limit_for(m, function)), m.mod.sources), result) << function;
}

TEST(TimeLimitCallbacks, EndlessComparatorIsStoppedAtItsLine) {
    CallbacksMod m;
    auto result = m.run("endless_comparator", 200ms);
    ASSERT_FALSE(result);
    ASSERT_TRUE(std::holds_alternative<scripting::TimeLimitError>(result.error()));
    EXPECT_TRUE(shown(result, m.mod.sources).starts_with("mod.rn:21: ran for over 20 s without finishing"))
        << shown(result, m.mod.sources);
}

}  // namespace
