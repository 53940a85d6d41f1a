/*
 * Checks the JSON text of frames in both directions: what the client writes, and what text from
 * the server reads as, either a typed frame or an exact error text. Reading goes through
 * read_frame, which expects one kind of frame, or through frame_error, which turns the outcome
 * into a string. Expected texts spell out member order, spacing and wording, so a change in one of
 * these fails here. The later tests push on limits: nesting depth, size of numbers, values in one
 * answer, and the bytes that a read value counts for.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "frame_cases.h"
#include "room_client/frames.h"
#include "room_client/pending.h"
#include "room_client/settings.h"

using namespace room_client;

namespace {

std::string written(const ClientFrame& frame) {
    std::string out;
    write_client_frame(out, frame);
    return out;
}

// The brackets sit inside the frame's own object, which is a level too, so a depth of 126 gives
// 127 levels. The arrays are closed again, which leaves the depth as the only thing that can fail.
std::string nested_data_frame(int depth) {
    return R"({"t":"fast","room":"r","kind":"k","data":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// One row of the error table: the text handed to the reader and the whole string frame_error must
// return for it.
struct FrameCase {
    std::string text;
    std::string error;  // "(read)" when the frame reads
};

}  // namespace

TEST(ClientFrames, AreCompactWithTheirMembersInWritingOrder) {
    EXPECT_EQ(written({ClientFrame::Leave{"abc"}}), R"({"t":"leave","room":"abc"})");
    // An absent position is written as null and not left out, so the frame has the same members
    // whether or not the client has something to resume from.
    EXPECT_EQ(written({ClientFrame::Join{"r", std::nullopt, 7, false}}),
              R"({"t":"join","room":"r","since":null,"client":7,"watch":false})");
    // 9007199254740991 is 2^53 - 1, the top of the range in which a double holds every integer
    // exactly. It must come out digit for digit.
    EXPECT_EQ(written({ClientFrame::Join{"r", Position{3, 9}, 9007199254740991, true}}),
              R"({"t":"join","room":"r","since":{"run":3,"seq":9},"client":9007199254740991,"watch":true})");
    JsonObject built;
    // b goes in before a, yet the text below has a first: the members of an object are written in
    // key order, not in the order they were added.
    built.emplace("b", 1);
    built.emplace("a", JsonArray{"x", nullptr, true});
    EXPECT_EQ(written({ClientFrame::Send{"r", "move", JsonValue(built), 4}}),
              R"({"t":"send","room":"r","kind":"move","data":{"a":["x",null,true],"b":1},"id":4})");
    // Null data and an absent id both come out as null; neither member is dropped.
    EXPECT_EQ(written({ClientFrame::Send{"r", "k", nullptr, std::nullopt}}),
              R"({"t":"send","room":"r","kind":"k","data":null,"id":null})");
    // The quote inside the room name has to be escaped, or it would end the string early and break
    // the frame.
    EXPECT_EQ(written({ClientFrame::Fast{"r\"1", "pos", JsonObject{{"x", -2}, {"y", 0.5}}}}),
              R"({"t":"fast","room":"r\"1","kind":"pos","data":{"x":-2,"y":0.5}})");
}

TEST(ClientFrames, AQueuedFrameIsWrittenAsItsSendFrame) {
    std::string out;
    // The queued frame holds kind, id and data, while the room comes as a separate argument.
    // Comparing with a Send frame of the same values keeps the two writers from drifting apart.
    write_send_frame(out, "r", PendingFrame{"move", 12, JsonArray{1, 2}});
    EXPECT_EQ(out, written({ClientFrame::Send{"r", "move", JsonArray{1, 2}, 12}}));
}

TEST(ClientFrames, FloatsAreShortestAndNonFiniteOnesNull) {
    // 3.0 keeps its ".0" and -0.0 its sign, so that both read back as the same floating point
    // value and not as an integer. JSON has no way to write NaN or infinity, which is why those
    // become null.
    const struct {
        double value;
        std::string text;
    } cases[] = {{0.1, "0.1"},
                 {1e300, "1e300"},
                 {3.0, "3.0"},
                 {-0.0, "-0.0"},
                 {1.5e-7, "1.5e-7"},
                 {std::nan(""), "null"},
                 {std::numeric_limits<double>::infinity(), "null"}};
    for (const auto& c : cases) {
        const std::string text = written({ClientFrame::Fast{"r", "k", c.value}});
        EXPECT_EQ(text, R"({"t":"fast","room":"r","kind":"k","data":)" + c.text + "}");
        // A value written as null cannot read back as the double it was, so the round trip is
        // checked for finite values only.
        if (!std::isfinite(c.value)) continue;
        // What the server echoes back reads as the same double.
        const auto fast = read_frame<ServerFrame::Fast>(text);
        EXPECT_EQ(fast.data, JsonValue(c.value)) << c.text;
    }
}

TEST(ServerFrames, ReadTheirMembersWhereverTStands) {
    // The kind stands last here, so the reader has to hold the members before it until it knows
    // which frame they belong to.
    const auto left = read_frame<ServerFrame::Left>(R"({"room":"r","reason":"bye","t":"left"})");
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(left, (ServerFrame::Left{"r", "bye"}));
    EXPECT_EQ(read_frame<ServerFrame::Left>(R"({"t":"left","room":"r","reason":"bye"})"), left);
    // A left frame has no seq, and such an unknown member is skipped without an error.
    EXPECT_EQ(read_frame<ServerFrame::Left>(R"({"t":"left","room":"r","reason":"bye","seq":5})"), left);
    // In the array form the kind comes first and the members follow by position, without names.
    EXPECT_EQ(read_frame<ServerFrame::Left>(R"(["left","r","bye"])"), left);
    EXPECT_EQ(read_frame<ServerFrame::Left>(" {\"t\":\"left\",\"room\":\"r\",\"reason\":\"bye\"}\n"), left);
    // A member another kind declares is unknown here, whatever its value.
    EXPECT_EQ(read_frame<ServerFrame::Ack>(R"({"t":"ack","room":"r","id":5,"data":{"deep":[[{}]]},"error":7})"),
              (ServerFrame::Ack{"r", 5}));
}

TEST(ServerFrames, KeepTheKindsAndAbsencesOfTheirMembers) {
    // hall_json is a string_view, so it is made a std::string before it is joined to the text
    // around it.
    const auto joined = read_frame<ServerFrame::Joined>(R"({"t":"joined","room":)" + std::string(hall_json) +
                                                        R"(,"at":{"run":4,"seq":17},"resumed":true})");
    EXPECT_EQ(joined.room.id, "r");
    EXPECT_EQ(joined.room.members, std::vector<std::string>{"p1"});
    EXPECT_EQ(joined.at, (Position{4, 17}));
    EXPECT_TRUE(joined.resumed);
    // The frame has neither state nor observer: a missing state reads as nullopt and a missing
    // observer as false.
    EXPECT_EQ(joined.state, std::nullopt);
    EXPECT_FALSE(joined.observer);
    const auto with_state = read_frame<ServerFrame::Joined>(
        R"({"t":"joined","room":)" + std::string(hall_json) +
        R"(,"at":{"run":4,"seq":17},"resumed":false,"state":{"b":[1,-1,1.5],"a":"x","a":"y"},"observer":true})");
    // Inside the state a repeated name is no error and its last value wins, so a is "y". Each
    // number keeps its own kind: 1 is unsigned, -1 signed and 1.5 a double.
    EXPECT_EQ(with_state.state, JsonValue(JsonObject{{"a", "y"}, {"b", JsonArray{uint64_t{1}, int64_t{-1}, 1.5}}}));
    EXPECT_TRUE(with_state.observer);
    // A state of null counts as no state at all, the same as leaving the member out.
    EXPECT_EQ(read_frame<ServerFrame::Joined>(R"({"t":"joined","room":)" + std::string(hall_json) +
                                              R"(,"at":{"run":4,"seq":17},"resumed":false,"state":null})")
                  .state,
              std::nullopt);

    const auto message =
        read_frame<ServerFrame::Message>(R"({"t":"message","room":"r","seq":3,"from":null,"kind":"k","data":null})");
    // Null means two things here: for from it is an absent sender, while for data it is a real
    // value that the message carries.
    EXPECT_EQ(message, (ServerFrame::Message{"r", 3, std::nullopt, "k", nullptr}));
    EXPECT_EQ(read_frame<ServerFrame::Message>(R"({"t":"message","room":"r","seq":3,"kind":"k","data":1})").from,
              std::nullopt);
    EXPECT_EQ(read_frame<ServerFrame::Fast>(R"(["fast","r","p2","pos",{"x":1}])"),
              (ServerFrame::Fast{"r", "p2", "pos", JsonObject{{"x", 1}}}));
    // This is the largest uint64_t. It would not survive a detour through a double, which would
    // round it to 2^64.
    EXPECT_EQ(read_frame<ServerFrame::Message>(
                  R"({"t":"message","room":"r","seq":18446744073709551615,"kind":"k","data":0})")
                  .seq,
              18446744073709551615u);
    // An error frame may come without a room; leaving it out and giving null in the array form
    // read the same.
    EXPECT_EQ(read_frame<ServerFrame::Error>(R"({"t":"error","error":"full"})"), (ServerFrame::Error{std::nullopt, "full"}));
    EXPECT_EQ(read_frame<ServerFrame::Error>(R"(["error",null,"full"])"), (ServerFrame::Error{std::nullopt, "full"}));
    EXPECT_EQ(read_frame<ServerFrame::Error>(R"({"t":"error","room":"r","error":"full"})").room, "r");
}

TEST(ServerFrames, FailWithTheReadersTexts) {
    // Shared by the two unknown kinds below. "send" is one of them because it is a client's frame,
    // and "Joined" because the case of the letters counts.
    const std::string unknown =
        "expected one of `joined`, `message`, `fast`, `left`, `ack`, `error`";
    // Left without its closing brace, so that a row can add one more member before it closes the
    // frame.
    const std::string at = R"(,"at":{"run":1,"seq":2},"resumed":false)";
    // Columns count from 1: in the frame with two t members, the first 12 characters end at the
    // comma and the second name ends at column 15. In the array form the kind is not counted, so
    // ["left"] has length 0. Elements go by position: in ["fast","r","k",1] the "k" is taken as
    // the sender and 1 as the kind, hence "expected a string". An integer one above the largest
    // u64 has already become a double, which is why its error speaks of floating point.
    const FrameCase cases[] = {
        // First pass: the whole value, the kind; these end in their place.
        {"", "EOF while parsing a value at line 1 column 0"},
        {" \n ", "EOF while parsing a value at line 2 column 1"},
        {"hello", "expected value at line 1 column 1"},
        {R"("left")", R"(invalid type: string "left", expected internally tagged enum ServerFrame at line 1 column 6)"},
        {"5", "invalid type: integer `5`, expected internally tagged enum ServerFrame at line 1 column 1"},
        {R"({"room":"r"})", "missing field `t` at line 1 column 12"},
        {"[]", "missing field `t` at line 1 column 2"},
        {R"({"t":"left","t":"left","room":"r","reason":"x"})", "duplicate field `t` at line 1 column 15"},
        {R"({"t":5})", "invalid type: integer `5`, expected variant identifier at line 1 column 6"},
        {R"({"t":null})", "invalid type: null, expected variant identifier at line 1 column 9"},
        {R"({"t":"Joined"})", "unknown variant `Joined`, " + unknown + " at line 1 column 13"},
        {R"({"t":"send","room":"r"})", "unknown variant `send`, " + unknown + " at line 1 column 11"},
        {R"({"t":"ack","room":"r","id":5}{"t":"ack"})", "trailing characters at line 1 column 30"},
        {R"({"t":"ack","room":"r","id":5,"x":[1,}})", "expected value at line 1 column 37"},
        {R"({"t":"ack","room":"r","id":5)", "EOF while parsing an object at line 1 column 28"},
        // Second pass: the held members; these have no place.
        {R"({"t":"message","room":"r","seq":-1,"kind":"k","data":0})", "invalid value: integer `-1`, expected u64"},
        {R"({"t":"message","room":"r","seq":1.0,"kind":"k","data":0})",
         "invalid type: floating point `1.0`, expected u64"},
        {R"({"t":"message","room":"r","seq":18446744073709551616,"kind":"k","data":0})",
         "invalid type: floating point `1.8446744073709552e19`, expected u64"},
        {R"({"t":"message","room":"r","seq":1,"kind":"k"})", "missing field `data`"},
        {R"({"t":"message","kind":"k","data":0})", "missing field `room`"},
        {R"({"t":"left","room":"r","room":"r","reason":"x"})", "duplicate field `room`"},
        {R"({"t":"left","room":null,"reason":"x"})", "invalid type: null, expected a string"},
        {R"({"t":"ack","room":"r","id":"5"})", R"(invalid type: string "5", expected u64)"},
        {R"({"t":"joined","room":)" + std::string(hall_json) + at + R"(,"observer":null})",
         "invalid type: null, expected a boolean"},
        {R"({"t":"joined","room":)" + std::string(hall_json) + R"(,"at":{"run":1},"resumed":false})",
         "missing field `seq`"},
        {R"({"t":"joined","room":{"experience":"e","Id":"r","name":"n","capacity":1,"members":[]})" + at + "}",
         "missing field `id`"},
        {R"({"t":"joined","room":{"experience":"e","id":"r","id":"r","name":"n","capacity":1,"members":[]})" + at + "}",
         "duplicate field `id`"},
        {R"(["left"])", "invalid length 0, expected struct variant ServerFrame::Left with 2 elements"},
        {R"(["left","r","bye","x"])", "invalid length 3, expected 2 elements in sequence"},
        {R"(["joined",)" + std::string(hall_json) + "]",
         "invalid length 1, expected struct variant ServerFrame::Joined with 5 elements"},
        {R"(["message","r",1,"k"])", "invalid length 3, expected struct variant ServerFrame::Message with 5 elements"},
        {R"(["fast","r","k",1])", "invalid type: integer `1`, expected a string"},
        {R"(["ack","r"])", "invalid length 1, expected struct variant ServerFrame::Ack with 2 elements"},
        {R"(["error","x"])", "invalid length 1, expected struct variant ServerFrame::Error with 2 elements"},
        {R"(["fast","r","k","d"])", "invalid length 3, expected struct variant ServerFrame::Fast with 4 elements"},
    };
    for (const FrameCase& c : cases) EXPECT_EQ(frame_error(c.text), c.error) << c.text;
}

TEST(ServerFrames, NestUpTo127LevelsCountingTheFrame) {
    static_assert(protocol::json::Reader::max_depth == 128, "127 levels read, the 128th fails");
    // 126 arrays and the frame's object make 127 levels, the deepest that still reads.
    EXPECT_EQ(frame_error(nested_data_frame(126)), "(read)");
    const std::string deep = nested_data_frame(127);
    // find gives an index from 0. The first bracket is at index 41, thus column 42, and the 127th
    // bracket is at column 168 = 41 + 127.
    const size_t bracket = deep.find('[') + 127;  // the 128th level, counted from 1
    EXPECT_EQ(frame_error(deep), "recursion limit exceeded at line 1 column " + std::to_string(bracket));
    // Far deeper input ends at the same limit, without recursing.
    EXPECT_EQ(frame_error(nested_data_frame(1'000'000)), "recursion limit exceeded at line 1 column " + std::to_string(bracket));
    // These objects are never closed. The depth error must come first, before the reader gets to
    // the end of the text and could complain about that.
    const std::string objects = R"({"t":"fast","room":"r","kind":"k","data":)" + [] {
        std::string s;
        for (int i = 0; i < 200'000; ++i) s += R"({"a":)";
        return s;
    }();
    EXPECT_TRUE(frame_error(objects).starts_with("recursion limit exceeded at line 1 column "));
}

TEST(ServerFrames, HugeInputsGiveValuesOrErrorTexts) {
    std::string members = R"({"t":"ack","room":"r","id":5)";
    // Every member has a name of its own that an ack does not know, so the reader has to get past
    // 100,000 of them and still find the frame good.
    for (int i = 0; i < 100'000; ++i) members += ",\"m" + std::to_string(i) + "\":[" + std::to_string(i) + "]";
    EXPECT_EQ(frame_error(members + "}"), "(read)");
    const std::string digits(100'000, '9');
    // 41 characters stand before the digits, so the last of the 100,000 digits is at column
    // 100041. An integer that long is past the range of a double, and that is an error, not
    // infinity.
    EXPECT_EQ(frame_error(R"({"t":"fast","room":"r","kind":"k","data":)" + digits + "}"),
              "number out of range at line 1 column 100041");
    const auto fast = read_frame<ServerFrame::Fast>(R"({"t":"fast","room":"r","kind":"k","data":0.)" + digits + "}");
    // The same digits after "0." are in range: the value is so close to 1 that the nearest double
    // is 1.0.
    EXPECT_EQ(fast.data, JsonValue(1.0));
}

TEST(ServerFrames, DataNumbersKeepTheKindTheyWereWrittenIn) {
    // The pairs sit on both sides of the integer ranges: 18446744073709551615 still fits a
    // uint64_t and one more becomes a double; -9223372036854775808 still fits an int64_t and one
    // less becomes a double. "-0" is a double because an integer could not keep the sign.
    const struct {
        std::string text;
        JsonValue value;
    } cases[] = {
        {"0", JsonValue(uint64_t{0})},
        {"18446744073709551615", JsonValue(uint64_t{18446744073709551615u})},
        {"18446744073709551616", JsonValue(18446744073709551616.0)},
        {"-9223372036854775808", JsonValue(std::numeric_limits<int64_t>::min())},
        {"-9223372036854775809", JsonValue(-9223372036854775809.0)},
        {"-0", JsonValue(-0.0)},
        {"2.0", JsonValue(2.0)},
        {"1e2", JsonValue(100.0)},
    };
    for (const auto& c : cases) {
        const auto fast = read_frame<ServerFrame::Fast>(R"({"t":"fast","room":"r","kind":"k","data":)" + c.text + "}");
        // The index tells which kind of number is held, so a value that is right but stored as
        // another kind fails here.
        EXPECT_EQ(fast.data.value.index(), c.value.value.index()) << c.text;
        EXPECT_EQ(fast.data, c.value) << c.text;
    }
}

TEST(ServerFrames, DataAndStateHoldAtMostTheValuesOfOneAnswer) {
    // Gives an array of count zeros, such as "[0,0,0]" for 3. The first zero is always there, so
    // count has to be at least 1.
    const auto numbers = [](size_t count) {
        std::string items = "[0";
        for (size_t i = 1; i < count; ++i) items += ",0";
        return items + "]";
    };
    // Gives an object of count members, such as {"k0":null,"k1":null} for 2. The names differ, so
    // no member replaces another and the count holds.
    const auto members = [](size_t count) {
        std::string object = "{";
        for (size_t i = 0; i < count; ++i) object += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":null";
        return object + "}";
    };
    const std::string too_many = "more than " + std::to_string(max_answer_values) + " values in one answer";
    // The array or object itself is one of the values.
    const size_t most = max_answer_values - 1;
    // Ends in a comma, so a row goes on with the resumed and state members and closes the frame
    // itself.
    const std::string joined = R"({"t":"joined","room":)" + std::string(hall_json) + R"(,"at":{"run":1,"seq":0},)";
    // Each limit is tried at its last good size and at one more. The nested row counts the outer
    // array, the inner array, its zero and most - 1 further zeros, which is max_answer_values + 1
    // and thus one too many. Its kind comes last, so the limit also has to hold for data read
    // before the kind is known.
    const struct {
        const char* name;
        std::string text;
        std::string error;
    } cases[] = {
        {"a message's data", R"({"t":"message","room":"r","seq":1,"kind":"k","data":)" + numbers(most) + "}", "(read)"},
        {"a message's data, one more", R"({"t":"message","room":"r","seq":1,"kind":"k","data":)" + numbers(most + 1) + "}",
         too_many},
        {"fast data of members", R"({"t":"fast","room":"r","kind":"k","data":)" + members(most) + "}", "(read)"},
        {"fast data of members, one more", R"({"t":"fast","room":"r","kind":"k","data":)" + members(most + 1) + "}",
         too_many},
        {"nested, the kind last", R"({"room":"r","kind":"k","data":[[0],)" + numbers(most - 1).substr(1) + R"(,"t":"fast"})",
         too_many},
        {"a joined room's state", joined + R"("resumed":false,"state":)" + numbers(most) + "}", "(read)"},
        {"a joined room's state, one more", joined + R"("resumed":false,"state":)" + numbers(most + 1) + "}", too_many},
    };
    for (const auto& test : cases) EXPECT_EQ(frame_error(test.text), test.error) << test.name;
}

TEST(ServerFrames, HeldBytesCountTheDataAsReadNotAsWritten) {
    // The parentheses matter: they ask for 1000 copies of the value, where braces would list
    // elements.
    const JsonValue numbers(JsonArray(1000, JsonValue(1)));
    // 1001 is the 1000 elements and the array value that holds them.
    EXPECT_GE(held_bytes(numbers), 1001 * sizeof(JsonValue)) << "2 bytes of text each, far more once read";
    const JsonValue text(std::string(100'000, 'x'));
    EXPECT_GE(held_bytes(text), 100'000u);
    // The upper bound keeps the count honest: a long string may add a little overhead to its own
    // bytes, but not count twice.
    EXPECT_LT(held_bytes(text), 100'000u + 1024);
    JsonObject members;
    for (int i = 0; i < 100; ++i) members.emplace("key" + std::to_string(i), JsonValue(std::string(1000, 'y')));
    // Each member holds at least 1000 bytes of text, one JsonValue and its name, whose shortest
    // form, "key0", has 4 bytes.
    EXPECT_GE(held_bytes(JsonValue(members)), 100 * (1000 + sizeof(JsonValue) + 4));
    EXPECT_EQ(held_bytes(JsonValue(nullptr)), sizeof(JsonValue));
}
