/*
 * Reads rooms, positions and API errors from JSON text and checks the values kept, the exact error
 * texts and the caps on size. The helpers build bodies as raw strings, so a test controls member
 * order, repeats and the column an error names. Failures must carry the reader's full message with
 * its line and column. The later tests send more entries than the caps allow and expect a
 * shortened result, not an error, with the first entries surviving.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "room_client/records.h"
#include "room_client/settings.h"

using namespace room_client;

namespace {

// Gives the marker "(read)" when the body parses, so a case that wrongly succeeds shows up as a
// text mismatch and error() is not asked of a good result.
std::string room_error(std::string_view body) {
    auto room = parse_room(body);
    return room ? "(read)" : room.error();
}

// The failure message, with its call to error(), is evaluated only when the check fails. A blank
// Room then lets the test go on to its own comparisons.
Room room_of(std::string_view body) {
    auto room = parse_room(body);
    EXPECT_TRUE(room) << room.error() << "\n" << body;
    return room ? *room : Room{};
}

// A room with every required field, and `extra` members after them.
std::string room_with(std::string_view extra) {
    // `extra` must bring its own leading comma. The part before it is 69 characters, so with
    // nothing extra the closing brace is column 70; the expected columns below depend on this
    // length.
    return R"({"experience":"@a/b","id":"r","name":"Hall","capacity":8,"members":[])" + std::string(extra) + "}";
}

}  // namespace

TEST(RoomRecords, ReadTheirFieldsAndDefaults) {
    const Room plain = room_of(room_with(""));
    EXPECT_EQ(plain, (Room{"@a/b", std::nullopt, std::nullopt, "r", "Hall", 8, {}, {}}));
    // Null for an optional field must equal leaving it out. The same does not hold for `names`,
    // where null is an error in the next test.
    EXPECT_EQ(room_of(room_with(R"(,"owner_id":null,"created_by_mod":null)")), plain);

    // 65535 is the largest capacity a u16 holds. Members are a list and keep the repeated "p",
    // while names are a map: "u1" sent twice keeps its later text "C", and sorting puts it ahead
    // of "u2".
    const Room full = room_of(
        R"({"experience":"e","created_by_mod":{"release_id":"rel","mod_id":"@n/m","version":"1.0.0","content_hash":"h"},)"
        R"("owner_id":"o","id":"r","name":"n","capacity":65535,"members":["p","p"],"names":{"u2":"B","u1":"A","u1":"C"}})");
    EXPECT_EQ(full.created_by_mod, (protocol::ModAttribution{"rel", "@n/m", "1.0.0", "h"}));
    EXPECT_EQ(full.owner_id, "o");
    EXPECT_EQ(full.capacity, 65535);
    EXPECT_EQ(full.members, (std::vector<std::string>{"p", "p"}));
    EXPECT_EQ(full.names, (std::map<std::string, std::string>{{"u1", "C"}, {"u2", "B"}}));
    EXPECT_EQ(full.names.begin()->first, "u1");

    // Unknown members are skipped whatever their depth, and may even repeat; the duplicate check
    // below concerns a known field.
    EXPECT_EQ(room_of(room_with(R"(,"extra":{"deep":[1,[2,{"x":null}]]},"extra":[])")), plain);
    // A room may also come as an array in field order: experience, created_by_mod, owner_id, id,
    // name, capacity, members, names. The eighth element, names, may be left off.
    EXPECT_EQ(room_of(R"(["e",null,null,"r","n",0,[]])"), (Room{"e", std::nullopt, std::nullopt, "r", "n", 0, {}, {}}));
    EXPECT_EQ(room_of(R"(["e",null,"o","r","n",1,["p"],{"p":"P"}])").names.at("p"), "P");
    EXPECT_EQ(room_of(room_with("") + "\n").id, "r");
}

TEST(RoomRecords, FailWithTheReadersTextsAndPlaces) {
    // The column is that of the last character read when the fault was found. For capacity 65536
    // the number fills columns 50 to 54, so 54 is named; a missing field is noticed only at the
    // closing brace. "Id" does not count as `id`, and 8.0 is refused although it is a whole
    // number. A six-element array lacks members, which has no default, yet the text speaks of all
    // 8 elements.
    const struct {
        std::string body;
        std::string error;
    } cases[] = {
        {room_with(R"(,"names":null)"), "invalid type: null, expected a map at line 1 column 82"},
        {R"({"experience":"e","id":"r","name":"n","capacity":65536,"members":[]})",
         "invalid value: integer `65536`, expected u16 at line 1 column 54"},
        {R"({"experience":"e","id":"r","name":"n","capacity":-1,"members":[]})",
         "invalid value: integer `-1`, expected u16 at line 1 column 51"},
        {R"({"experience":"e","id":"r","name":"n","capacity":8.0,"members":[]})",
         "invalid type: floating point `8.0`, expected u16 at line 1 column 52"},
        {R"({"experience":"e","Id":"r","name":"n","capacity":8,"members":[]})", "missing field `id` at line 1 column 64"},
        {R"({"experience":"e","id":"r","id":"r","name":"n","capacity":8,"members":[]})",
         "duplicate field `id` at line 1 column 31"},
        {R"({"experience":"e","id":"r","name":"n","capacity":8,"members":null})",
         "invalid type: null, expected a sequence at line 1 column 65"},
        {R"({"experience":"e","id":"r","name":"n","capacity":8})", "missing field `members` at line 1 column 51"},
        {R"(["e",null,null,"r","n",0])", "invalid length 6, expected struct Room with 8 elements at line 1 column 25"},
        {R"(["e","r","n",0,[]])", R"(invalid type: string "r", expected struct ModAttribution at line 1 column 8)"},
        {room_with("") + "x", "trailing characters at line 1 column 71"},
        {"", "EOF while parsing a value at line 1 column 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(room_error(c.body), c.error) << c.body;
}

TEST(RoomRecords, ListsReadWholeOrNotAtAll) {
    EXPECT_EQ(parse_rooms("[]"), std::vector<Room>{});
    auto two = parse_rooms("[" + room_with("") + "," + room_with(R"(,"owner_id":"o")") + "]");
    ASSERT_TRUE(two) << two.error();
    EXPECT_EQ(two->size(), 2u);
    // The opening bracket, a 70-character room and a comma put the 5 at column 73. The good room
    // before it is not handed back.
    auto bad = parse_rooms("[" + room_with("") + ",5]");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "invalid type: integer `5`, expected struct Room at line 1 column 73");
    EXPECT_FALSE(parse_rooms(room_with("")));
    EXPECT_EQ(parse_rooms("[] []").error(), "trailing characters at line 1 column 4");
}

TEST(RoomRecords, PositionsAndErrorBodies) {
    auto position = protocol::from_json<Position>(R"({"seq":2,"run":1})");
    ASSERT_TRUE(position);
    EXPECT_EQ(*position, (Position{1, 2}));
    // The largest u64 must come out digit for digit, which a detour through a double would not
    // give.
    EXPECT_EQ(protocol::to_json(Position{18446744073709551615u, 0}), R"({"run":18446744073709551615,"seq":0})");
    EXPECT_EQ(protocol::from_json<Position>(R"({"run":1})").error(), "missing field `seq` at line 1 column 9");
    EXPECT_EQ(protocol::from_json<Position>(R"({"run":1,"seq":-1})").error(),
              "invalid value: integer `-1`, expected u64 at line 1 column 17");
    EXPECT_EQ(protocol::from_json<Position>("[1]").error(), "invalid length 1, expected struct Position with 2 elements at line 1 column 3");
    EXPECT_EQ(protocol::to_json(CreateRoomRequest{"@a/b", "Hall \"1\"", 65535}),
              R"({"experience":"@a/b","name":"Hall \"1\"","capacity":65535})");

    EXPECT_EQ(parse_api_error(R"({"error":"room is full","code":7})")->error, "room is full");
    // The array form works for errors too, with the text as its single element.
    EXPECT_EQ(parse_api_error(R"(["room is full"])")->error, "room is full");
    EXPECT_EQ(parse_api_error(R"({"message":"x"})").error(), "missing field `error` at line 1 column 15");
    EXPECT_EQ(parse_api_error(R"({"error":null})").error(), "invalid type: null, expected a string at line 1 column 13");
    EXPECT_EQ(parse_api_error("").error(), "EOF while parsing a value at line 1 column 0");
    EXPECT_EQ(parse_api_error("[]").error(), "invalid length 0, expected struct ApiError with 1 element at line 1 column 2");
}

TEST(RoomRecords, KeepTheFirstMembersAndNamesThatFitTheCaps) {
    // Zero padding makes text order equal number order: u00009 sorts before u00010, whereas u9
    // would sort after u10.
    const auto id = [](size_t i) { return fmt::format("u{:05}", i); };  // ids in key order as numbered
    // Names come as a list of pairs, not a map, so a case can choose their order and repeat a key.
    // Nothing is escaped, so the texts must hold no quotes or backslashes.
    const auto body_of = [&](std::vector<std::string> members, std::vector<std::pair<std::string, std::string>> names) {
        std::string members_text, names_text;
        for (const std::string& member : members) members_text += (members_text.empty() ? "\"" : ",\"") + member + "\"";
        for (const auto& [key, name] : names)
            names_text += (names_text.empty() ? "\"" : ",\"") + key + "\":\"" + name + "\"";
        return R"({"experience":"e","id":"r","name":"n","capacity":8,"members":[)" + members_text + R"(],"names":{)" +
               names_text + "}}";
    };
    // The 6 taken off is the length of an id such as u00000. An id joined to this text is
    // therefore one sixty-fourth of the byte cap, and 64 of them fit where a 65th does not.
    const std::string big(max_room_entry_bytes / 64 - 6, 'x');  // an id and this name: 1/64 of the bytes
    struct Case {
        const char* name;
        std::vector<std::string> members;
        std::vector<std::pair<std::string, std::string>> names;
        std::vector<std::string> kept_members;
        std::map<std::string, std::string> kept_names;
    };
    std::vector<Case> cases;
    {
        Case c{"more members and names than the count allows, names sent last first"};
        for (size_t i = 0; i < 3000; ++i) c.members.push_back(id(i));
        // Counts down from 2999 to 0; the test happens before the decrement takes effect in the
        // body, so the unsigned index is never used after wrapping. Sent in this order, the kept
        // names show that the cut follows key order, not arrival.
        for (size_t i = 3000; i-- > 0;) c.names.emplace_back(id(i), "N");
        c.kept_members.assign(c.members.begin(), c.members.begin() + max_room_entries);
        for (size_t i = 0; i < max_room_entries; ++i) c.kept_names[id(i)] = "N";
        cases.push_back(c);
    }
    {
        Case c{"members and names past the bytes, a short one after them"};
        for (size_t i = 0; i < 100; ++i) c.members.push_back(id(i) + big);
        c.members.push_back("short");
        for (size_t i = 100; i-- > 0;) c.names.emplace_back(id(i), big);
        c.names.emplace_back("a", "short");  // first in key order
        c.names.emplace_back("z", "short");  // after the first name dropped
        c.kept_members.assign(c.members.begin(), c.members.begin() + 64);
        c.kept_names["a"] = "short";
        // "a" and its text use 6 bytes, which leaves room for 63 full entries instead of 64. The
        // next one does not fit and ends the keeping, so "z" is dropped although its own 6 bytes
        // would still fit. Members and names each get the whole cap, since 64 long members are
        // kept beside these.
        for (size_t i = 0; i < 63; ++i) c.kept_names[id(i)] = big;
        cases.push_back(c);
    }
    {
        Case c{"a name sent again keeps its later text"};
        c.names = {{id(1), big}, {id(2), "B"}, {id(1), "A"}};
        c.kept_names = {{id(1), "A"}, {id(2), "B"}};
        cases.push_back(c);
    }
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const Room room = room_of(body_of(test.members, test.names));
        EXPECT_EQ(room.members, test.kept_members);
        EXPECT_EQ(room.names, test.kept_names);
    }
}

TEST(RoomRecords, AListKeepsItsFirstRoomsWithinTheValuesOfOneAnswer) {
    // Rooms with `members` members, all named: each room counts one value, and one per member and per name.
    const auto list_of = [](size_t rooms, size_t members) {
        std::string member_text, name_text;
        for (size_t i = 0; i < members; ++i) {
            member_text += fmt::format("{}\"m{}\"", i ? "," : "", i);
            name_text += fmt::format("{}\"m{}\":\"N\"", i ? "," : "", i);
        }
        std::string list = "[";
        for (size_t i = 0; i < rooms; ++i)
            list += fmt::format(R"({}{{"experience":"e","id":"r{}","name":"n","capacity":8,"members":[{}],"names":{{{}}}}})",
                                i ? "," : "", i, member_text, name_text);
        return list + "]";
    };
    // One for the room, 100 for its members and 100 for its names, 201 in all. Dividing rounds
    // down because a room that would cross the limit is left out whole, not cut short.
    const size_t per_crowded_room = 1 + 2 * 100;
    const struct {
        const char* name;
        size_t rooms, members, kept;
    } cases[] = {
        {"more rooms than a list keeps", max_room_entries + 500, 0, max_room_entries},
        {"as many rooms as a list keeps", max_room_entries, 0, max_room_entries},
        {"crowded rooms past the values", 400, 100, max_answer_values / per_crowded_room},
        {"crowded rooms within the values", 100, 100, 100},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto rooms = parse_rooms(list_of(test.rooms, test.members));
        ASSERT_TRUE(rooms) << rooms.error();
        ASSERT_EQ(rooms->size(), test.kept);
        // ASSERT stops at the first wrong id, where EXPECT could print thousands of failures for
        // one shift.
        for (size_t i = 0; i < rooms->size(); ++i) ASSERT_EQ((*rooms)[i].id, "r" + std::to_string(i)) << "the first as sent";
        EXPECT_EQ(rooms->back().members.size(), test.members);
    }
    // Rooms past the bounds are still read whole: a bad one fails the list.
    auto late = list_of(max_room_entries + 2, 0);
    // Puts the bad element just before the closing bracket, after more rooms than the list keeps.
    late.insert(late.size() - 1, ",5");
    // The first 40 characters stop before the column, which would change with the length of the
    // list.
    EXPECT_EQ(parse_rooms(late).error().substr(0, 40), "invalid type: integer `5`, expected stru");
}
