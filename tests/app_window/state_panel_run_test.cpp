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
    // The saved layout opens the editor with the state panel.
    data.write("saves/ui/@morvic~home.txt", "editor = 1\nstate = 1\n");
    LiveApp app(data);
    ASSERT_TRUE(app.wait_for("[probe] tick 5 ")) << app.seen();
    ASSERT_TRUE(app.find_window());

    ASSERT_TRUE(app.click("⏸ Pause")) << app.tree_text();
    ASSERT_TRUE(app.wait_for_still("▶ Run")) << app.tree_text();
    // The ticks of the frame the click landed in are printed by now; then a second without any.
    const auto [paused_at, clock] = last_tick(app.settle(300ms));
    EXPECT_EQ(last_tick(app.settle(1000ms)).first, paused_at) << "the mod ran while paused";

    ASSERT_TRUE(app.click("Step")) << app.tree_text();
    ASSERT_TRUE(app.wait_until([&] { return last_tick(app.seen()).first > paused_at; })) << app.seen();
    const auto [stepped, stepped_clock] = last_tick(app.settle(300ms));
    EXPECT_EQ(stepped, paused_at + 1);
    // One frame's step at most (0.1 s) after the last tick before the pause.
    EXPECT_LE(stepped_clock - clock, 0.1 + 1e-9) << "the World ticked while paused";

    ASSERT_TRUE(app.click("▶ Run")) << app.tree_text();
    ASSERT_TRUE(app.wait_for("[probe] tick " + std::to_string(stepped + 2) + " ")) << app.seen();
    // The step's own tick is the only other time the clock moved.
    const std::size_t next = app.seen().find("[probe] tick " + std::to_string(stepped + 1) + " ");
    const auto [count, next_clock] = last_tick(app.seen().substr(0, app.seen().find('\n', next) + 1));
    EXPECT_EQ(count, stepped + 1);
    EXPECT_LE(next_clock - stepped_clock, 0.1 + 1e-9);
}
