// Stored callbacks run through the callback runner: its refusal of values that are not
// functions, and the instruction budget it sets for the call alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/world/expect_callback.h"
#include "rune/budget.h"
#include "script_host.h"

using engine::world::World;

TEST(Callbacks, RunUnderTheirOwnBudgetAndGiveTheEarlierOneBack) {
    ScriptHost script(R"(
        pub fn endless() { || { let n = 0; loop { n += 1; } } }
        pub fn counting() { |limit| { let n = 0; while n < limit { n += 1; } n } }
    )");
    World world;
    auto endless = script.call(world, "endless");
    auto counting = script.call(world, "counting");
    ASSERT_TRUE(endless && counting);
    rune::Vm& vm = *script.compiled.vm;

    rune::budget::Scope earlier(1'000);
    // More than the caller's budget, well within the callback's own.
    auto counted = engine::world::with_lent_world(world, [&] {
        return engine::world::expect_callback(vm, "a timer", *counting, rune::Value::i64(100'000));
    });
    ASSERT_TRUE(counted) << counted.error();
    EXPECT_EQ(counted->as_i64(), 100'000);
    EXPECT_EQ(rune::budget::get(), 1'000);

    auto stopped = engine::world::with_lent_world(
        world, [&] { return engine::world::expect_callback(vm, "when_pressed", *endless, std::nullopt); });
    ASSERT_FALSE(stopped);
    EXPECT_THAT(stopped.error(), testing::HasSubstr("limited"));
    EXPECT_EQ(rune::budget::get(), 1'000);

    // The argument count is the engine's to check; a value that is no function is refused by name.
    auto no_argument = engine::world::with_lent_world(
        world, [&] { return engine::world::expect_callback(vm, "a timer", *counting, std::nullopt); });
    EXPECT_FALSE(no_argument);
    auto number = engine::world::expect_callback(vm, "when_done", rune::Value::i64(5), rune::Value::i64(1));
    ASSERT_FALSE(number);
    EXPECT_EQ(number.error(), "when_done must be a function, like `|| fox.hop()`");
}
