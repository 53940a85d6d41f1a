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

// How long a busy app takes to go once it is killed outright, on this machine just now: a busy
// machine stretches the tearing down of its many threads to seconds. Measured on a second app
// beside the one under test, killed when the one under test should be going, so that both
// tear down side by side under the same load; what a signal's ending takes beyond what it
// waits for is bounded by twice this.
double seconds_to_kill(ChildProcess& app) {
    const auto start = Clock::now();
    app.signal(SIGKILL);
    app.wait(std::chrono::seconds(15));
    return seconds_since(start);
}

// The first signal gives the main thread 5 s to answer; the bound stays well short of init's
// 20 s limit.
TEST(AppEnding, SigtermEndsAnAppWhoseMainThreadIsBusy) {
    TempFolder data, beside;
    ChildProcess app = start_busy_app(data);
    ChildProcess yardstick = start_busy_app(beside);
    const auto start = Clock::now();
    app.signal(SIGTERM);
    std::this_thread::sleep_until(start + std::chrono::seconds(5));  // the app's patience runs out
    const double teardown = seconds_to_kill(yardstick);
    const ChildResult r = app.wait(std::chrono::seconds(15));
    EXPECT_LT(seconds_since(start), 5.0 + 1.0 + 2 * teardown);
    EXPECT_EQ(r.status, -1) << "ended by the signal itself";
    EXPECT_EQ(r.out.find("ran for over"), std::string::npos) << "ended by the signal, not after init's limit";
}

// The second signal does not wait out the 5 s that the first gives the main thread: the app
// ends before that patience has run out, which nothing but the second signal can make it do.
// An order of events rather than a time, as a busy machine stretches the tearing down of the
// app's threads, and the waking of the one that answers the signal, by more than any one
// measurement beside it tells.
TEST(AppEnding, ASecondSigtermEndsABusyAppAtOnce) {
    TempFolder data;
    ChildProcess app = start_busy_app(data);
    const auto start = Clock::now();
    app.signal(SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    app.signal(SIGTERM);
    const ChildResult r = app.wait(std::chrono::seconds(15));
    EXPECT_LT(seconds_since(start), 5.0);
    EXPECT_EQ(r.status, -1) << "ended by the signal itself";
}
