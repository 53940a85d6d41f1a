// How the app ends when nobody can answer it: a fatal error at start in an unattended run
// shows no message box, and SIGTERM ends an app whose main thread is busy.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "live_app.h"
#include "temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

// Each way of saying that nobody watches the run.
TEST(AppEnding, AnUnattendedFatalErrorIsLoggedAndExitsWithoutABox) {
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"MORVIC_SCREENSHOT", "shot.png"}, {"MORVIC_KEYS", "j"}, {"MORVIC_TAPS", "10,10"}}) {
        SCOPED_TRACE(name);
        TempFolder data;
        const auto start = Clock::now();
        // No Vulkan driver: the GPU device cannot be made, a fatal error while the display exists.
        ChildProcess app({MORVIC_EXECUTABLE},
                         {{"MORVIC_DATA_DIR", data.path().string()},
                          {"VK_DRIVER_FILES", (data / "no-driver.json").string()},
                          {name, value}},
                         data.path().string());
        const ChildResult r = app.wait(std::chrono::seconds(20));
        EXPECT_LT(seconds_since(start), 5.0);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(data.read("morvic.log").find("ERROR [fatal] no supported GPU"), std::string::npos)
            << data.read("morvic.log");
    }
}

// An app whose init never returns, so that its main thread answers nothing, once it has loaded.
ChildProcess start_busy_app(const TempFolder& data) {
    // init runs up to its 20 s limit, and the main thread with it, from just after the load.
    write_mods(data, "pub fn init() { loop { } }\n");
    ChildProcess app({MORVIC_EXECUTABLE}, {{"MORVIC_DATA_DIR", data.path().string()}, {"MORVIC_WINDOW", "640x480"}},
                     data.path().string());
    std::string seen;
    EXPECT_TRUE(app.wait_for_output("[probe] loaded", std::chrono::seconds(30), seen)) << seen;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return app;
}

TEST(AppEnding, SigtermEndsAnAppWhoseMainThreadIsBusy) {
    TempFolder data;
    ChildProcess app = start_busy_app(data);
    const auto start = Clock::now();
    app.signal(SIGTERM);
    const ChildResult r = app.wait(std::chrono::seconds(15));
    EXPECT_LT(seconds_since(start), 6.0);
    EXPECT_EQ(r.status, -1) << "ended by the signal itself";
    EXPECT_EQ(r.out.find("ran for over"), std::string::npos) << "ended by the signal, not after init's limit";
}

// The second signal does not wait out the 5 s that the first gives the main thread.
TEST(AppEnding, ASecondSigtermEndsABusyAppAtOnce) {
    TempFolder data;
    ChildProcess app = start_busy_app(data);
    const auto start = Clock::now();
    app.signal(SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    app.signal(SIGTERM);
    const ChildResult r = app.wait(std::chrono::seconds(15));
    EXPECT_LT(seconds_since(start), 4.0);
    EXPECT_EQ(r.status, -1) << "ended by the signal itself";
}
