// Each mod's random numbers come from a generator of its own, seeded from the mod's index.
#include <gtest/gtest.h>

#include "script_host.h"

namespace {

double draw(ScriptHost& host, engine::world::World& world, engine::world::ModIndex mod) {
    world.current_mod = mod;
    auto value = host.call(world, "draw");
    EXPECT_TRUE(value) << value.error();
    return value ? value->as_f64() : -1;
}

}  // namespace

TEST(RandomNumbers, DependOnlyOnTheModAndItsEarlierDraws) {
    ScriptHost host("pub fn draw() { random() }");
    engine::world::World one, two;
    const double first = draw(host, one, 0);
    EXPECT_EQ(draw(host, two, 0), first);
    EXPECT_GE(first, 0.0);
    EXPECT_LT(first, 1.0);
    EXPECT_NE(draw(host, one, 1), first);

    // Another mod's draws in between leave mod 0's sequence as it was.
    const double second = draw(host, one, 0);
    draw(host, two, 1);
    draw(host, two, 1);
    EXPECT_EQ(draw(host, two, 0), second);
    EXPECT_NE(second, first);
}
