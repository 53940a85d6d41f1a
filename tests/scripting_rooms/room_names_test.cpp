// The names a room keeps for its members' messages, within their bound.
#include <gtest/gtest.h>

#include <string>

#include "scripting/room_names.h"

using scripting::RoomNames;

TEST(RoomNames, KeepNamesWithinTheirBound) {
    RoomNames names;
    // Ids go in as u0, u1 and so on, ten more than the room holds, so the checks below tell
    // refusing late comers from dropping early ones.
    for (std::size_t i = 0; i < scripting::kNamesPerRoom + 10; ++i) names.set("u" + std::to_string(i), "N");
    ASSERT_TRUE(names.find("u0"));
    EXPECT_EQ(*names.find("u0"), "N");
    EXPECT_TRUE(names.find("u" + std::to_string(scripting::kNamesPerRoom - 1)));
    EXPECT_FALSE(names.find("u" + std::to_string(scripting::kNamesPerRoom))) << "past the count";
    names.set("u0", "Ann");  // a known member may still be renamed
    EXPECT_EQ(*names.find("u0"), "Ann");

    RoomNames long_names;
    const std::string half(scripting::kNameBytesPerRoom / 2, 'n');
    long_names.set("a", half);
    // Two halves come to no more than kNameBytesPerRoom, so b is refused before the names' text
    // alone exceeds it.
    long_names.set("b", half);
    EXPECT_TRUE(long_names.find("a"));
    EXPECT_FALSE(long_names.find("b")) << "past the bytes";
    // Renaming has to give back the old name's bytes, or b would be refused again.
    long_names.set("a", "Al");
    long_names.set("b", half);
    EXPECT_EQ(*long_names.find("b"), half) << "a shorter name makes room";

    // The oversized middle entry is skipped by itself: c, after it, is still kept.
    const RoomNames from_room({{"a", "Ann"}, {"b", std::string(scripting::kNameBytesPerRoom, 'n')}, {"c", "Cy"}});
    EXPECT_EQ(*from_room.find("a"), "Ann");
    EXPECT_FALSE(from_room.find("b"));
    EXPECT_EQ(*from_room.find("c"), "Cy");
}
