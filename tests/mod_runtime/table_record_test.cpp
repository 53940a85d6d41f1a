/*
 * Checks how a script object becomes a table record and how the record is written back. Validation
 * yields either a table or an error text, and the tests pin down both: which shapes pass, which
 * message each broken shape gets, and which fault wins when there are two. Most objects start as a
 * freshly serialized valid table with a few fields altered, so the altered fields alone decide the
 * outcome. The last test leaves script objects aside and works on the record's seats and observers
 * directly.
 */
#include <gtest/gtest.h>

#include "json_script_object.h"
#include "mod_runtime/table/table.h"
#include "mod_runtime/table/table_functions.h"

using namespace mod_runtime;

namespace {

JsonScriptObject table_object(size_t seats) { return JsonScriptObject(mod_runtime::table::Table::with_seats(seats).serialize()); }

// Folds both outcomes into one string, with "ok" for success, so accepted and refused objects can
// be compared in the same way.
std::string validation_error(const JsonScriptObject& object) {
    auto table = mod_runtime::table::Table::validate(object);
    return table ? "ok" : table.error();
}

using rune::Json;

// The parentheses matter: they ask the vector for count copies of the value, where braces would
// list the two arguments as elements.
Json repeat(const Json& value, size_t count) { return Json(std::vector<Json>(count, value)); }

constexpr const char* seat_lengths = "table seat arrays must have the same length (1\u2013256)";

}  // namespace

TEST(TableRecord, NewTableRoundTrip) {
    const auto made = table::new_table(4);
    ASSERT_TRUE(made);
    JsonScriptObject object(*made);
    ASSERT_EQ(object.members().size(), 9u);
    const auto table = mod_runtime::table::Table::validate(object);
    ASSERT_TRUE(table) << table.error();
    EXPECT_EQ(*table, mod_runtime::table::Table::with_seats(4));
    // Starts from a copy, so writing back an unedited table must leave every member as it was.
    JsonScriptObject written = object;
    ASSERT_TRUE(table->to_value(written));
    EXPECT_EQ(written, object);
    size_t i = 0;
    // Walks the members and table_fields in step, so the order of the keys has to match as well as
    // their names.
    for (const auto& [key, value] : object.members().items()) EXPECT_EQ(key, mod_runtime::table::table_fields[i++]);
}

TEST(TableRecord, ExtraKeysStay) {
    JsonScriptObject object = table_object(2);
    object.put("score", 12);
    // Joining writes the table back into the object: host changes to the first player to join,
    // while score, which is no table field, is left alone.
    EXPECT_EQ(table::join(object, "ann", "Ann", "", true), "");
    EXPECT_EQ(object.members().at("score"), Json(12));
    EXPECT_EQ(object.members().at("host"), Json("ann"));
}

TEST(TableRecord, ValidationMessages) {
    struct Case {
        const char* what;
        JsonScriptObject object;
        std::string expected;
    };
    // Builds a new two-seat object on every call, so no case sees the edits of another.
    const auto edited = [](auto edit) {
        JsonScriptObject object = table_object(2);
        edit(object);
        return object;
    };
    const Case cases[] = {
        {"empty object", JsonScriptObject(), "invalid table: missing field `host`"},
        {"no people", edited([](auto& o) { o.erase("people"); }), "invalid table: missing field `people`"},
        {"only host, an integer", JsonScriptObject(Json{{"host", 1}}),
         "invalid table: invalid type: integer `1`, expected a string"},
        {"banned read before seats", JsonScriptObject(Json{{"seats", 1}, {"banned", 2}}),
         "invalid table: invalid type: integer `2`, expected a sequence"},
        {"integer flags", edited([](auto& o) { o.put("cpus", Json::array({0, 1})); }),
         "invalid table: invalid type: integer `0`, expected a boolean"},
        {"float flag", edited([](auto& o) { o.put("ready", Json::array({1.0, false})); }),
         "invalid table: invalid type: floating point `1.0`, expected a boolean"},
        {"null host", edited([](auto& o) { o.put("host", nullptr); }),
         "invalid table: invalid type: null, expected a string"},
        {"people as a sequence", edited([](auto& o) { o.put("people", Json::array({})); }),
         "invalid table: invalid type: sequence, expected a map"},
        {"people values by id order", edited([](auto& o) { o.put("people", Json{{"b", 2}, {"a", true}}); }),
         "invalid table: invalid type: boolean `true`, expected a string"},
        {"a seat id of the wrong kind", edited([](auto& o) { o.put("seats", Json::array({"a", Json::object()})); }),
         "invalid table: invalid type: map, expected a string"},
        {"a string where a flag is", edited([](auto& o) { o.put("connected", Json::array({"yes", false})); }),
         "invalid table: invalid type: string \"yes\", expected a boolean"},
        {"conversion comes first", edited([](auto& o) {
             // Both members are wrong, but the function has no JSON form and stops the conversion
             // before any field is read, so the message lacks the "invalid table" prefix.
             o.put_function("names");
             o.put("host", 5);
         }),
         "cannot serialize external references"},
        {"257 seats", edited([](auto& o) {
             // All five seat arrays grow together, so their lengths agree and only the upper limit
             // of 256 can refuse them.
             for (const char* key : {"seats", "names"}) o.put(key, repeat("", 257));
             for (const char* key : {"cpus", "ready", "connected"}) o.put(key, repeat(false, 257));
         }),
         seat_lengths},
        {"no seats", edited([](auto& o) {
             // The lengths agree here too, at zero, which leaves only the lower limit of 1 to
             // fail.
             for (const char* key : {"seats", "names", "cpus", "ready", "connected"}) o.put(key, Json::array({}));
         }),
         seat_lengths},
        {"names one short", edited([](auto& o) { o.put("names", Json::array({""})); }), seat_lengths},
        {"kinds before lengths", edited([](auto& o) {
             // One name against two seats would give the length message, but the wrong kind of
             // host is reported first.
             o.put("names", Json::array({""}));
             o.put("host", false);
         }),
         "invalid table: invalid type: boolean `false`, expected a string"},
        {"missing before lengths", edited([](auto& o) {
             o.put("names", Json::array({""}));
             o.erase("banned");
         }),
         "invalid table: missing field `banned`"},
    };
    // EXPECT_EQ lets the loop go on after a failure, and the label tells which case it was.
    for (const Case& c : cases) EXPECT_EQ(validation_error(c.object), c.expected) << c.what;
}

// Validation looks at kinds and seat array lengths, not at sense: one player in two seats, a
// banned host and a named person without a seat all pass.
TEST(TableRecord, AcceptedAsTheyAre) {
    JsonScriptObject object = table_object(2);
    object.put("seats", Json::array({"ann", "ann"}));
    object.put("host", "bob");
    object.put("banned", Json::array({"bob"}));
    // 300 is above the limit for seats, which does not apply to observers.
    object.put("observers", repeat("x", 300));
    object.put("people", Json{{"ann", "Ann"}, {"zed", "Zed"}});
    const auto table = mod_runtime::table::Table::validate(object);
    ASSERT_TRUE(table) << table.error();
    EXPECT_EQ(table->seats, (std::vector<std::string>{"ann", "ann"}));
    EXPECT_EQ(table->observers.size(), 300u);
    EXPECT_TRUE(table->people.contains("zed"));

    // 256 is the largest accepted length. The object is checked only after all five arrays are
    // replaced, since unequal lengths in between would be refused.
    object.put("seats", repeat("", 256));
    object.put("names", repeat("", 256));
    for (const char* key : {"cpus", "ready", "connected"}) object.put(key, repeat(false, 256));
    EXPECT_EQ(validation_error(object), "ok");
}

TEST(TableRecord, SeatOperations) {
    mod_runtime::table::Table table = mod_runtime::table::Table::with_seats(3);
    // The id counts seats from zero and the shown name from one, so seat 2 gives "cpu:2" and
    // "Computer 3".
    table.computer_seat(2);
    EXPECT_EQ(table.seats[2], "cpu:2");
    EXPECT_EQ(table.names[2], "Computer 3");
    EXPECT_TRUE(table.cpus[2] && table.ready[2] && table.connected[2]);
    table.seats[0] = "ann";
    table.ready[0] = table.connected[0] = true;
    // Ann loses her readiness while the computer in seat 2 keeps its own, hence false, false,
    // true.
    table.reset_ready();
    EXPECT_EQ(table.ready, (std::vector<bool>{false, false, true}));
    table.clear_seat(2);
    EXPECT_EQ(table.seats[2], "");
    EXPECT_FALSE(table.cpus[2] || table.ready[2] || table.connected[2]);
    table.add_observer("bob");
    table.add_observer("bob");
    // Goes past add_observer to put in a certain duplicate; remove_observer must then take out
    // every bob, not just the first.
    table.observers.push_back("bob");
    table.observers.push_back("cy");
    table.remove_observer("bob");
    EXPECT_EQ(table.observers, (std::vector<std::string>{"cy"}));
}
