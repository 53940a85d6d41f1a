/*
 * Builds script contexts and runs small scripts against them, to check that printed text lands in
 * the buffer given to build_context and that the reserved module names exist.
 */
#include <gtest/gtest.h>

#include "script_host.h"

namespace {

// Runs `main` of a one-file script against the context; the build's error text on failure.
std::string run(const scripting::ScriptContext& context, std::string_view text) {
    ScriptHost script(context, text);
    if (!script.build_error().empty()) return script.build_error();
    engine::world::World world;
    auto result = script.call(world, "main");
    return result ? "" : result.error();
}

}  // namespace

TEST(ScriptContext, EachBuildHasItsOwnOutputBuffer) {
    auto first_output = std::make_shared<scripting::OutputCapture>();
    auto second_output = std::make_shared<scripting::OutputCapture>();
    auto first = scripting::build_context(first_output);
    auto second = scripting::build_context(second_output);
    ASSERT_TRUE(first && second);
    // Captured to show that script output goes to the buffers and not to the process's own stdout.
    testing::internal::CaptureStdout();
    EXPECT_EQ(run(*first, "pub fn main() { println!(\"one\"); print!(\"{} {}\", math::PI > 3.0, math::lerp(0.0, 2.0, 0.5)); }"), "");
    EXPECT_EQ(run(*second, "pub fn main() { dbg!(2); }"), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // println! ends its line and print! does not, hence one line feed. lerp halfway from 0.0 to
    // 2.0 is 1.0, shown with its decimal.
    EXPECT_EQ(first_output->take(), "one\ntrue 1.0");
    EXPECT_EQ(second_output->take(), "2\n");
}

TEST(ScriptContext, ReservedModulesTakeTheirNames) {
    auto context = scripting::build_context(std::make_shared<scripting::OutputCapture>());
    ASSERT_TRUE(context);
    for (const char* path : {"music", "draw", "pointer", "rooms", "ui", "app", "guide", "code", "editor", "ai"})
        EXPECT_TRUE((*context)->has_module(rune::hash_path_text(path))) << path;
    // A name that is not reserved must be absent, which shows that has_module does not simply say
    // yes.
    EXPECT_FALSE((*context)->has_module(rune::hash_path_text("test")));
}
