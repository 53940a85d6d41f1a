// A real Escape press in the running app goes to a mod's open screen that has `when_escape`,
// which runs at the mod's next update, and the app menu stays shut; with no such screen the
// press opens the menu, which then holds the keys until the next Escape shuts it.
#include <gtest/gtest.h>

#include <string>

#include "live_app.h"
#include "temp_folder.h"

using namespace std::chrono_literals;

TEST(EscapeRun, AnOpenScreensHandlerTakesEscapeBeforeTheAppMenu) {
    TempFolder data;
    // The second Escape closes the screen.
    write_mods(data, R"(
pub fn init() {
    let pause = ui::screen("pause");
    pause.open = true;
    let presses = [];
    pause.when_escape = || {
        presses.push(());
        println!("escape ran");
        if presses.len() == 2 { ui::screen("pause").open = false; }
    };
    println!("ready");
}
pub fn update() {
    if pressed("j") { println!("j reached the mod"); }
}
)");
    LiveApp app(data);
    ASSERT_TRUE(app.wait_for("[probe] ready")) << app.seen();
    ASSERT_TRUE(app.find_window());

    // Had the first press opened the menu, the second would only have shut it.
    LiveApp::xdotool("key Escape");
    ASSERT_TRUE(app.wait_for("[probe] escape ran")) << app.seen();
    LiveApp::xdotool("key Escape");
    app.settle();
    ASSERT_EQ(count(app.seen(), "[probe] escape ran\n"), 2u) << app.seen();
    LiveApp::xdotool("key j");
    ASSERT_TRUE(app.wait_for("[probe] j reached the mod")) << app.seen();

    // No open screen now: Escape opens the menu, which keeps J from the mod until Escape again.
    LiveApp::xdotool("key Escape");
    LiveApp::xdotool("key j");
    app.settle();
    EXPECT_EQ(count(app.seen(), "j reached the mod"), 1u) << app.seen();
    LiveApp::xdotool("key Escape");
    LiveApp::xdotool("key j");
    app.settle();
    EXPECT_EQ(count(app.seen(), "j reached the mod"), 2u) << app.seen();
    EXPECT_EQ(count(app.seen(), "escape ran"), 2u) << app.seen();
    EXPECT_NE(data.read("morvic.log").find("[probe] escape ran\n"), std::string::npos) << data.read("morvic.log");
}
