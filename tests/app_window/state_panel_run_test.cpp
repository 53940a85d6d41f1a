// The state panel's Pause and Step in the running app, clicked with real X input: while paused
// neither the mod's update nor the World's tick runs, and one Step lets exactly one of each
// through. The mod counts its updates and prints the World's clock, which only a tick moves.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>

#include "live_app.h"
#include "temp_folder.h"

using namespace std::chrono_literals;

namespace {

// The count and clock of the last "tick" line printed.
std::pair<int, double> last_tick(const std::string& seen) {
    static const std::regex tick(R"(\[probe\] tick (\d+) at ([0-9.]+)\n)");
    std::pair<int, double> last{0, 0};
    for (auto it = std::sregex_iterator(seen.begin(), seen.end(), tick); it != std::sregex_iterator(); ++it)
        last = {std::stoi((*it)[1]), std::stod((*it)[2])};
    return last;
}

}  // namespace

TEST(StatePanelRun, PauseStopsTheGameAndStepRunsOneFrame) {
    TempFolder data;
    write_mods(data, R"(
pub fn init() { #{ ticks: 0 } }
pub fn update(dt, state) {
    state.ticks += 1;
    println!("tick {} at {}", state.ticks, time());
}
)");
    // The saved layout opens the editor with the state panel; in an 800 x 600 window the
    // panel's control row lies at y 321, right of the tree and the code panel.
    data.write("saves/ui/@morvic~home.txt", "editor = 1\nstate = 1\n");
    LiveApp app(data);
    ASSERT_TRUE(app.wait_for("[probe] tick 5 ")) << app.seen();
    ASSERT_TRUE(app.find_window());

    app.at(692, 321);  // "⏸ Pause"
    LiveApp::xdotool("click 1");
    app.settle(400ms);
    const auto [paused_at, clock] = last_tick(app.settle(1000ms));
    EXPECT_EQ(last_tick(app.settle(1000ms)).first, paused_at) << "the mod ran while paused";

    app.at(744, 321);  // "Step"
    LiveApp::xdotool("click 1");
    const auto [stepped, stepped_clock] = last_tick(app.settle(1000ms));
    EXPECT_EQ(stepped, paused_at + 1);
    // One frame's step at most (0.1 s) after the last tick before the pause, two seconds ago.
    EXPECT_LE(stepped_clock - clock, 0.1 + 1e-9) << "the World ticked while paused";

    app.at(692, 321);  // "▶ Run"
    LiveApp::xdotool("click 1");
    ASSERT_TRUE(app.wait_for("[probe] tick " + std::to_string(stepped + 2) + " ")) << app.seen();
    // The step's own tick is the only other time the clock moved.
    const std::size_t next = app.seen().find("[probe] tick " + std::to_string(stepped + 1) + " ");
    const auto [count, next_clock] = last_tick(app.seen().substr(0, app.seen().find('\n', next) + 1));
    EXPECT_EQ(count, stepped + 1);
    EXPECT_LE(next_clock - stepped_clock, 0.1 + 1e-9);
}
