// A mod's Button callbacks run by the mod manager from the input that the run loop presses.
#include <gtest/gtest.h>

#include "mod_host.h"

TEST(ModButtons, AButtonWithTwoBindingsGoesDownOnceAndUpWhenBothAreUp) {
    ModHost host;
    host.write_mod("jumper/mod.rn",
                   "pub fn init() {\n"
                   "    let jump = button(\"jump\");\n"
                   "    jump.when_pressed = || println!(\"down\");\n"
                   "    jump.when_released = || println!(\"up\");\n"
                   "}\n");
    // The first frame runs `init`, which sets the callbacks. Its log is then taken and dropped, so
    // that later comparisons see just the lines of their own frame.
    host.start();
    host.frame();
    host.world.end_input_frame();
    host.logged();
    // Each frame as the run loop runs it: input, the mods' update, the end of the input frame.
    const auto frame = [&](auto press) {
        press();
        host.frame();
        host.world.end_input_frame();
        return host.logged();
    };
    using Lines = std::vector<std::string>;
    // Pressed as "Space" and released below as "space": both spellings must reach the same
    // binding, or the button would stay down.
    EXPECT_EQ(frame([&] { host.world.press_input("Space"); }), Lines{"[jumper] down"});
    EXPECT_EQ(frame([&] { host.world.press_input("pad:a"); }), Lines{});
    EXPECT_EQ(frame([&] { host.world.release_input("space"); }), Lines{});
    EXPECT_EQ(frame([&] { host.world.release_input("pad:a"); }), Lines{"[jumper] up"});
    // Down and up within one frame: both callbacks must run, in that order, although the button is
    // up again when the mods update.
    EXPECT_EQ(frame([&] {
                  host.world.press_input("pad:a");
                  host.world.release_input("pad:a");
              }),
              (Lines{"[jumper] down", "[jumper] up"}));
}

TEST(ModButtons, UnitSwitchesACallbackOffAndABadOneStopsOnlyItsMod) {
    ModHost host;
    // The callback removes itself while it is running, and reaches its own key by the other case,
    // `K` for `k`.
    host.write_mod("once/mod.rn",
                   "pub fn init() {\n"
                   "    key(\"k\").when_pressed = || { println!(\"k\"); key(\"K\").when_pressed = (); };\n"
                   "}\n");
    host.write_mod("bad/mod.rn", "pub fn init() { key(\"k\").when_pressed = 5; }\n");
    host.start();
    host.frame();
    host.world.end_input_frame();
    host.logged();
    // The release gets a frame of its own, so the second round is a new press. The first round
    // logs one line and the second none.
    for (int i = 0; i < 2; ++i) {
        host.world.press_input("k");
        host.frame();
        host.world.end_input_frame();
        host.world.release_input("k");
        host.frame();
        host.world.end_input_frame();
        const std::vector<std::string> lines = host.logged();
        EXPECT_EQ(std::ranges::count(lines, "[once] k"), i == 0 ? 1 : 0) << i;
    }
    // The wrong value is refused when it is assigned, inside `init`, and stops that mod alone.
    EXPECT_EQ(ModHost::problem("mod bad"), "error in when_pressed: when_pressed must be a function, like `|| fox.hop()`");
    EXPECT_FALSE(host.mod("bad").loaded());
    EXPECT_TRUE(host.mod("once").loaded());
}
