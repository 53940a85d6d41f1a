// Room JSON made into script values a slice at a time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

#include "scripting/room_values.h"
#include "scripting/rooms.h"

namespace {

using room_client::JsonArray;
using room_client::JsonObject;
using room_client::JsonValue;

// Slices until done, each given no time at all: how many it took.
int slices_to_make(scripting::RoomValueBuild& build) {
    int slices = 0;
    while (!build.done()) {
        // This deadline has long passed, so the loop ends only because a call makes some progress
        // even with no time left. A build that is done from the start, as for null or a plain
        // text, counts 0 slices.
        build.run_until(std::chrono::steady_clock::time_point::min());
        ++slices;
    }
    return slices;
}

}  // namespace

TEST(RoomValues, EveryKindComesOutAsMadeWholeHoweverSliced) {
    JsonArray many;
    for (int i = 0; i < 3000; ++i)
        many.push_back(JsonObject{{"n", i}, {"text", "t" + std::to_string(i)}, {"items", JsonArray{i, -i, 0.5}}});
    const struct {
        const char* name;
        JsonValue value;
        int fewest_slices;
    } cases[] = {
        {"null", nullptr, 0},
        {"a text", "x", 0},
        {"integers past i64, negative and floats",
         JsonArray{std::numeric_limits<uint64_t>::max(), std::numeric_limits<int64_t>::min(), 1.25, true, false}, 1},
        {"an empty array and object", JsonObject{{"a", JsonArray{}}, {"o", JsonObject{}}}, 1},
        {"nested", JsonArray{JsonArray{JsonArray{JsonObject{{"deep", JsonArray{1}}}}}}, 1},
        // 3000 objects of three members, one with three items: 27,001 values.
        {"thousands of objects", many, int(27'001 / scripting::RoomValueBuild::kStepsPerSlice)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        scripting::RoomValueBuild build(test.value);
        // Only a lower bound: a slice that did more than its kStepsPerSlice would bring the count
        // below it, while smaller slices pass.
        EXPECT_GE(slices_to_make(build), test.fewest_slices);
        // The value is taken only once the build is done, then turned back into JSON, so an item
        // lost or doubled at a slice's edge shows as a difference.
        EXPECT_EQ(scripting::script_to_json(build.take()), test.value);
    }
}

TEST(RoomValues, ASliceStopsAtItsTimeAndTheNextGoesOn) {
    JsonArray numbers(200'000, JsonValue(7));
    scripting::RoomValueBuild build(JsonValue(std::move(numbers)));
    // The deadline is already reached when the call checks it, so 200,000 numbers must be more
    // than one slice gets through.
    EXPECT_FALSE(build.run_until(std::chrono::steady_clock::now())) << "one slice, not the whole";
    EXPECT_FALSE(build.done());
    // With a deadline that never comes, one call finishes the rest, and true means done.
    EXPECT_TRUE(build.run_until(std::chrono::steady_clock::time_point::max()));
    EXPECT_EQ(scripting::script_to_json(build.take()), JsonValue(JsonArray(200'000, JsonValue(7))));
}
