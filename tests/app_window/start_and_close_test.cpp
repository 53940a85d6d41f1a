// The desktop app opens its window on a real (virtual) display and closes cleanly.
#include <gtest/gtest.h>

#include "child_process.h"
#include "temp_folder.h"

TEST(AppWindow, StartsAndClosesOnQuit) {
    TempFolder data;
    ChildProcess app({MORVIC_EXECUTABLE}, {{"MORVIC_DATA_DIR", data.path().string()}}, data.path().string());
    // The log file is opened just before the run loop; give the window time to appear, then
    // ask the app to quit the way a desktop session would.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(data / "morvic.log") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    app.signal(SIGTERM);
    ChildResult r = app.wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(data.read("morvic.log").find("ERROR"), std::string::npos) << data.read("morvic.log");
}
