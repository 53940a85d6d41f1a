// Element uids come from one counter for the whole process, so the case runs in a fresh process
// of its own (FreshProcessDeathTests), where nothing has made an element before, whichever cases
// ran first in this one.
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "engine/world/native_handles.h"
#include "engine/world/ui_objects.h"
#include "fresh_process.h"
#include "script_host.h"

using namespace engine::world;

namespace {

uint64_t uid_of(const rune::Value& value) { return (*read_object<Element>(value))->uid; }
rune::Value root_of(const ScreenEntry& entry) { return (*read_object<Screen>(entry.screen.value()))->root; }

// Two mods' screens, a root with two children and a root with one; prints their uids and the
// counter's next value, or what went wrong.
void print_first_uids() {
    ScriptHost script(R"(
pub fn build() { let r = ui::screen("a").root; r.row(); r.text("x"); }
pub fn other() { ui::screen("b").root.column(); }
)");
    World world;
    if (!script.call(world, "build")) std::exit(2);
    world.current_mod = 3;  // another mod's screen shares the counter
    if (!script.call(world, "other")) std::exit(3);
    if (world.screens.size() != 2) std::exit(4);
    const rune::Value a = root_of(world.screens[0]), b = root_of(world.screens[1]);
    const auto& children = (*read_object<Element>(a))->children;
    const auto& others = (*read_object<Element>(b))->children;
    if (children.size() != 2 || others.size() != 1) std::exit(5);
    std::fprintf(stderr, "uids %llu %llu %llu %llu %llu next %llu\n", (unsigned long long)uid_of(a),
                 (unsigned long long)uid_of(children[0].value()), (unsigned long long)uid_of(children[1].value()),
                 (unsigned long long)uid_of(b), (unsigned long long)uid_of(others[0].value()),
                 (unsigned long long)next_element_uid.load());
    std::exit(0);
}

}  // namespace

TEST(ElementUid, TheFirstElementOfAProcessGetsOneAndARootTakesOne) {
    FreshProcessDeathTests fresh;
    EXPECT_EXIT(print_first_uids(), ::testing::ExitedWithCode(0), "uids 1 2 3 4 5 next 6\n");
}
