#pragma once
// Reading helpers shared by the room client tests.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "room_client/frames.h"

// "(read)", or the whole error text.
inline std::string frame_error(std::string_view text) {
    auto frame = room_client::parse_server_frame(text);
    return frame ? "(read)" : frame.error();
}

template <typename Variant>
Variant read_frame(std::string_view text) {
    auto frame = room_client::parse_server_frame(text);
    EXPECT_TRUE(frame) << frame.error() << "\n" << text;
    if (!frame) return {};
    const Variant* variant = std::get_if<Variant>(&frame->value);
    EXPECT_NE(variant, nullptr) << text;
    return variant ? *variant : Variant{};
}

// A room as the server describes it in a `joined` frame.
inline constexpr std::string_view hall_json =
    R"({"experience":"@a/b","id":"r","name":"Hall","capacity":8,"members":["p1"]})";
