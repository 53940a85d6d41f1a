// A mod that draws on a screen's canvas every frame and never clears it, in an app whose
// address space is capped: the mod is stopped with the reason and the app goes on drawing.
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"
#include "live_app.h"
#include "temp_folder.h"

TEST(CanvasLimitRun, ACanvasNeverClearedStopsItsModAndTheAppGoesOn) {
    TempFolder data;
    write_mods(data, R"(
pub fn init() {
    let s = ui::screen("scribble");
    s.css("canvas { width: 600px; height: 400px; }");
    s.open = true;
    s.root.canvas("Board")
}
pub fn update(dt, board) {
    for i in 0..20000 { board.circle((300.0, 200.0), 150.0, "red"); }
}
)");
    // The app with its GPU driver's threads holds about 3.2 GB of address space at rest.
    LiveApp app(data, "640x480", {}, {}, ChildLimits{4'500'000ull * 1024});
    const std::string stopped = "[mod probe] error in screen scribble: its drawing passed the 64 MiB";
    ASSERT_TRUE(app.wait_until([&] { return app.errors().find(stopped) != std::string::npos; }))
        << app.seen() << app.errors();
    EXPECT_TRUE(app.wait_frames(5)) << "the app stopped drawing: " << app.errors();
}
