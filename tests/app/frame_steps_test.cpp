// The frame's time step and the mods' fixed steps taken from it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/frame_clock.h"
#include "scripting/mods.h"

TEST(FrameStep, IsTheTimeSinceTheLastFrameAtMostATenth) {
    using namespace std::chrono;
    // The clock's epoch serves as the start, since only the difference between the two times
    // matters.
    const steady_clock::time_point start{};
    EXPECT_DOUBLE_EQ(app::frame_step(start, start + milliseconds(16)), 0.016);
    EXPECT_DOUBLE_EQ(app::frame_step(start, start + milliseconds(100)), 0.1);
    EXPECT_DOUBLE_EQ(app::frame_step(start, start + seconds(2)), 0.1);
}

TEST(FixedSteps, CountsFromAnAccumulatorCappedAtFourSteps) {
    // A step is a sixtieth of a second, so 0.1 s holds six but yields four. The accumulator must
    // still end below one step, so time beyond the cap is dropped, not carried over.
    const std::vector<std::pair<double, uint32_t>> cases = {
        {1.0 / 60, 1}, {1.0 / 30, 2}, {0.05, 3}, {0.1, 4}, {0.25, 4}, {0.0, 0}, {-1.0, 0}, {std::nan(""), 0}};
    for (const auto& [dt, steps] : cases) {
        double accumulator = 0;
        EXPECT_EQ(scripting::take_fixed_steps(accumulator, dt), steps) << dt;
        EXPECT_GE(accumulator, 0);
        EXPECT_LT(accumulator, scripting::kFixedStep);
    }
}

TEST(FixedSteps, KeepTheRemainderAcrossFrames) {
    double accumulator = 0;
    std::vector<uint32_t> steps;
    // Each frame adds 60/144, about 0.417 of a step: 0.417, 0.833, 1.25 (one step, 0.25 left),
    // 0.667, 1.083 (one step, 0.083 left), 0.5.
    for (int i = 0; i < 6; ++i) steps.push_back(scripting::take_fixed_steps(accumulator, 1.0 / 144));
    EXPECT_EQ(steps, (std::vector<uint32_t>{0, 0, 1, 0, 1, 0}));
}
