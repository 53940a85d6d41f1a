// The `guide` module as a whole: its six functions in their order, and every one reserved to
// built-in mods, with the argument checks first.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "engine/world/api/guide_module.h"
#include "guide_screens.h"

// The paths are compared as an ordered list, so adding, dropping or moving a function in the
// module means changing this test as well.
TEST(GuideModule, RegistersSixFunctionsInOrder) {
    const auto module = engine::world::api::register_guide_module();
    ASSERT_TRUE(module) << module.error();
    std::vector<std::string> paths;
    for (const rune::Module::Item& item : module->items()) {
        paths.push_back(item.path);
        ASSERT_NE(item.entry, nullptr);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"guide::discover", "guide::target", "guide::targets", "guide::send",
                                               "guide::clear_input", "guide::highlight"}));
}

TEST_F(GuideScreens, EveryGuideFunctionIsForBuiltInModsOnly) {
    world.folders.running_parent = world.folders.mods;  // a mod directly in the mods folder
    // The spotlight and a held key are set up first so that a refused `highlight` or `clear_input`
    // that still did its work would be noticed at the end.
    world.guide_spotlight = engine::world::Rect{1, 2, 3, 4};
    world.guide_keys = {"space"};
    // Each call gets arguments of the right number and type, because a conversion error would come
    // first and hide the refusal being tested.
    const std::pair<const char*, std::vector<rune::Value>> calls[] = {
        {"discover", {}}, {"target", {rune::make_string("")}}, {"targets", {}},
        {"send", {rune::Value::unit()}}, {"clear_input", {}}, {"highlight", {rune::make_string("")}},
    };
    ScriptHost other(R"(
pub fn discover() { guide::discover() }
pub fn target(s) { guide::target(s) }
pub fn targets() { guide::targets() }
pub fn send(c) { guide::send(c) }
pub fn clear_input() { guide::clear_input() }
pub fn highlight(s) { guide::highlight(s) }
pub fn number_selector() { guide::highlight(1) }
pub fn no_command() { guide::send() }
)");
    // The script functions carry the same names as the guide functions they wrap, so one string
    // serves both to call and to build the expected message.
    for (const auto& [function, args] : calls)
        EXPECT_EQ(other.call(world, function, args).error(),
                  fmt::format("Panicked: guide::{} is only available to built-in @morvic mods", function));
    EXPECT_TRUE(world.guide_spotlight && world.guide_keys.size() == 1) << "refused calls change nothing";
    // A wrong type or a wrong count is reported by the engine before the body runs, so even a mod
    // without access sees these errors instead of the refusal.
    EXPECT_THAT(other.call(world, "number_selector").error(),
                testing::HasSubstr("Bad argument #0 to `guide::highlight` (`selector` takes a string, not an integer): "
                                   "Expected type `::std::string::String` but found `::std::i64`"));
    EXPECT_THAT(other.call(world, "no_command").error(), testing::HasSubstr("Wrong number of arguments 0, expected 1"));
}
