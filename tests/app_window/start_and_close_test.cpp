// The desktop app opens its window on a real (virtual) display, closes cleanly on a quit
// request and remembers where its window was.
#include <gtest/gtest.h>

#include "child_process.h"
#include "live_app.h"
#include "temp_folder.h"

namespace {

ChildResult run_until_quit(const TempFolder& data, std::map<std::string, std::string> env) {
    const std::string tree = (data / "access_tree.txt").string();
    env["MORVIC_DATA_DIR"] = data.path().string();
    env["MORVIC_ACCESS_TREE"] = tree;
    ChildProcess app({MORVIC_EXECUTABLE}, env, data.path().string());
    // The GPU line is logged once the window and device exist; then let a few frames run and
    // ask the app to quit the way a desktop session would. (A busy machine can hold up the
    // first frame, with the loading of every mod, past the 5 s a quit request waits.)
    std::string seen;
    EXPECT_TRUE(app.wait_for_output("GPU: ", std::chrono::seconds(20), seen));
    const auto give_up = std::chrono::steady_clock::now() + LiveApp::kPatience;
    while (frame_in_tree(tree) < 3 && std::chrono::steady_clock::now() < give_up)
        app.wait_for_output("\x01never printed", std::chrono::milliseconds(50), seen);
    EXPECT_GE(frame_in_tree(tree), 3u) << "frames drawn";
    app.signal(SIGTERM);
    ChildResult r = app.wait();
    r.out = seen + r.out;
    return r;
}

}  // namespace

TEST(AppWindow, StartsAndClosesOnQuitAndSavesThePlacement) {
    TempFolder data;
    ChildResult r = run_until_quit(data, {});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(data.read("morvic.log").find("ERROR"), std::string::npos) << data.read("morvic.log");
    const std::string placement = data.read("saves/window.txt");
    EXPECT_TRUE(placement.starts_with("place = ")) << placement;
    EXPECT_NE(placement.find(" 1280 720\nmaximized = 0\nfullscreen = 0\n"), std::string::npos) << placement;
}

TEST(AppWindow, WithMorvicWindowThePlacementIsNeitherReadNorWritten) {
    TempFolder data;
    data.write("saves/window.txt", "place = 10 10 2000 100\n");
    ChildResult r = run_until_quit(data, {{"MORVIC_WINDOW", "640x480"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(data.read("saves/window.txt"), "place = 10 10 2000 100\n");
}
