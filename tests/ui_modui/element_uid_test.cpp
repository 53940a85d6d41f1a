// Element uids come from one counter for the whole process. This file runs first in its
// executable and CTest runs each case in a process of its own, so nothing has made an
// element before.
#include <gtest/gtest.h>

#include "engine/world/native_handles.h"
#include "engine/world/ui_objects.h"
#include "script_host.h"

using namespace engine::world;

namespace {

uint64_t uid_of(const rune::Value& value) { return (*read_object<Element>(value))->uid; }
rune::Value root_of(const ScreenEntry& entry) { return (*read_object<Screen>(entry.screen.value()))->root; }

}  // namespace

TEST(ElementUid, TheFirstElementOfAProcessGetsOneAndARootTakesOne) {
    ScriptHost script(R"(
pub fn build() { let r = ui::screen("a").root; r.row(); r.text("x"); }
pub fn other() { ui::screen("b").root.column(); }
)");
    World world;
    ASSERT_TRUE(script.call(world, "build"));
    world.current_mod = 3;  // another mod's screen shares the counter
    ASSERT_TRUE(script.call(world, "other"));
    ASSERT_EQ(world.screens.size(), 2u);
    const rune::Value a = root_of(world.screens[0]), b = root_of(world.screens[1]);
    const auto& children = (*read_object<Element>(a))->children;
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(uid_of(a), 1u);
    EXPECT_EQ(uid_of(children[0].value()), 2u);
    EXPECT_EQ(uid_of(children[1].value()), 3u);
    EXPECT_EQ(uid_of(b), 4u);
    EXPECT_EQ(uid_of((*read_object<Element>(b))->children[0].value()), 5u);
    EXPECT_EQ(next_element_uid.load(), 6u);
}
