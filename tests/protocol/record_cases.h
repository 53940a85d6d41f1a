#pragma once
// Table-driven reading checks shared by the record tests.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "protocol/json.h"

// "(read)", or the reader's message without the position it appends.
template <typename T>
std::string read_message(std::string_view json) {
    auto value = protocol::from_json<T>(json);
    if (value) return "(read)";
    const std::string& error = value.error();
    const size_t at = error.rfind(" at line ");
    return at == std::string::npos ? error : error.substr(0, at);
}

struct ReadCase {
    std::string json;
    std::string message;
};

template <typename T>
void expect_reads(std::initializer_list<ReadCase> cases) {
    for (const ReadCase& c : cases) EXPECT_EQ(read_message<T>(c.json), c.message) << c.json;
}

template <typename T>
T read_ok(std::string_view json) {
    auto value = protocol::from_json<T>(json);
    EXPECT_TRUE(value) << value.error() << "\n" << json;
    return value ? std::move(*value) : T{};
}

template <typename T>
void expect_round_trip(const T& value) {
    const std::string text = protocol::to_json(value);
    auto back = protocol::from_json<T>(text);
    ASSERT_TRUE(back) << back.error() << "\n" << text;
    EXPECT_EQ(*back, value) << text;
}
