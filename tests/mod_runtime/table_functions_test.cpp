/*
 * Checks the rules of a game table: who sits where, who is host, who is ready, and what a player
 * may change during or between hands. The state is tested in two forms, as a Table record changed
 * directly and as a script object passed to the table functions. Helpers convert between the two,
 * so expectations can be written on records. Joining and actions answer with a text that is empty
 * on success, and a refusal must leave the object as it was. Protocol descriptions and their
 * version matching are tested at the end.
 */
#include <gtest/gtest.h>

#include "json_script_object.h"
#include "mod_runtime/table/table.h"
#include "mod_runtime/table/table_functions.h"

using namespace mod_runtime;
using rune::Json;

namespace {

JsonScriptObject object_of(const mod_runtime::table::Table& table) { return JsonScriptObject(table.serialize()); }
// Dereferences the validated result without a check, so it may be used only on objects that hold a
// well-formed table.
mod_runtime::table::Table record_of(const JsonScriptObject& object) { return *mod_runtime::table::Table::validate(object); }

// A four-seat table hosted by "host" (seat 0), with "ann" in seat 1 and "obs" watching.
mod_runtime::table::Table hosted() {
    // Order matters: the first to join with no host named becomes host, and seats are given out
    // from 0 upwards. Passing false as the last argument makes obs an observer.
    mod_runtime::table::Table t = mod_runtime::table::Table::with_seats(4);
    EXPECT_EQ(t.join("host", "Host", "", true), "");
    EXPECT_EQ(t.join("ann", "Ann", "", true), "");
    EXPECT_EQ(t.join("obs", "Obs", "", false), "");
    return t;
}

// Seat indexes start at 0, while the messages to players count from 1.
Json seat(int64_t index) { return Json{{"seat", index}}; }

// Holds the answer and the table afterwards, which equals the one before when the answer is a
// refusal.
struct Applied {
    std::string result;
    mod_runtime::table::Table after;
};

Applied apply(const mod_runtime::table::Table& before, std::string_view player, std::string_view action, Json value = nullptr,
              bool between_hands = true) {
    // Works on a converted copy, so one starting table can serve many independent calls in a test.
    JsonScriptObject object = object_of(before);
    const JsonScriptObject original = object;
    std::string result = table::apply(object, player, action, value, between_hands);
    if (!result.empty()) {
        // Makes each refusal checked through this helper also a check that nothing was half
        // changed.
        EXPECT_EQ(object, original) << "a refusal changed the table: " << action;
    }
    return {std::move(result), record_of(object)};
}

}  // namespace

TEST(TableQueries, NewSeatOfAllReady) {
    for (int64_t n : {1, 256}) EXPECT_EQ(mod_runtime::table::Table::from_value(*table::new_table(n))->seat_count(), static_cast<size_t>(n));
    // The limits 1 and 256 are accepted above, and their neighbours 0 and 257 are refused here.
    for (int64_t n : {0, 257, -3}) EXPECT_EQ(table::new_table(n).error(), "table needs 1\u2013256 seats");
    const mod_runtime::table::Table fresh = mod_runtime::table::Table::with_seats(3);
    EXPECT_EQ(fresh.host, "");
    EXPECT_TRUE(fresh.people.empty() && fresh.observers.empty() && fresh.banned.empty());

    JsonScriptObject object = object_of(fresh);
    // Free seats hold an empty name, so looking up the empty player must not match one of them.
    for (const char* player : {"ann", ""}) EXPECT_EQ(*table::seat_of(object, player), -1);
    mod_runtime::table::Table seated = fresh;
    seated.seats[0] = "ann";
    seated.computer_seat(2);
    object = object_of(seated);
    EXPECT_EQ(*table::seat_of(object, "ann"), 0);
    EXPECT_EQ(*table::seat_of(object, "cpu:2"), 2);
    EXPECT_EQ(*table::seat_of(object, ""), -1);

    // Free seats don't count, so a table without players is ready.
    EXPECT_TRUE(*table::all_ready(object_of(fresh)));
    // A player has to be both connected and ready; the steps below take away one of the two at a
    // time. The computer in seat 2 counts as both from the start.
    seated.connected[0] = false;
    seated.ready[0] = true;
    EXPECT_FALSE(*table::all_ready(object_of(seated)));
    seated.connected[0] = true;
    seated.ready[0] = false;
    EXPECT_FALSE(*table::all_ready(object_of(seated)));
    seated.ready[0] = true;
    EXPECT_TRUE(*table::all_ready(object_of(seated)));
}

TEST(TableQueries, ResetReadyAndBrokenTables) {
    mod_runtime::table::Table t = mod_runtime::table::Table::with_seats(3);
    t.seats[0] = "ann";
    t.ready[0] = t.connected[0] = true;
    t.computer_seat(1);
    JsonScriptObject object = object_of(t);
    object.put("mine", "kept");
    ASSERT_TRUE(table::reset_ready(object));
    mod_runtime::table::Table expected = t;
    // Only ann's readiness is cleared; the computer in seat 1 stays ready, since it has no way to
    // ready up again.
    expected.ready = {false, true, false};
    EXPECT_EQ(record_of(object), expected);
    // Writing the table back must keep members of the script object that do not belong to the
    // table.
    EXPECT_EQ(object.members().at("mine"), Json("kept"));

    // A ready list one short: queries and leaving fail, join and apply return the message.
    JsonScriptObject broken = object_of(t);
    // Two ready entries for three seats break the rule that the seat lists have equal length. The
    // object must come out of the failed calls unchanged.
    broken.put("ready", Json::array({true, true}));
    const JsonScriptObject original = broken;
    const std::string lengths = "table seat arrays must have the same length (1\u2013256)";
    EXPECT_EQ(table::all_ready(broken).error(), lengths);
    EXPECT_EQ(table::seat_of(broken, "ann").error(), lengths);
    EXPECT_EQ(table::leave(broken, "ann", true).error(), lengths);
    EXPECT_EQ(table::apply(broken, "ann", "start", nullptr, true), lengths);
    EXPECT_EQ(table::join(broken, "bob", "Bob", "", true), lengths);
    EXPECT_EQ(broken, original);
}

TEST(TableMembership, Joining) {
    mod_runtime::table::Table t = mod_runtime::table::Table::with_seats(2);
    EXPECT_EQ(t.join("ann", "Ann", "", true), "");
    EXPECT_EQ(t.host, "ann");
    EXPECT_EQ(t.seats[0], "ann");
    EXPECT_EQ(t.names[0], "Ann");
    EXPECT_TRUE(t.connected[0]);
    EXPECT_FALSE(t.ready[0]);
    EXPECT_EQ(t.people.at("ann"), "Ann");

    t.ready[0] = true;
    EXPECT_EQ(t.join("bob", "Bob", "", true), "");
    EXPECT_EQ(t.seats[1], "bob");
    EXPECT_FALSE(t.ready[0]);  // a new seat resets readiness
    // Asking for a seat at a full table is no error; the player becomes an observer.
    EXPECT_EQ(t.join("cy", "Cy", "", true), "");
    EXPECT_EQ(t.observers, (std::vector<std::string>{"cy"}));  // full table

    mod_runtime::table::Table open = mod_runtime::table::Table::with_seats(3);
    EXPECT_EQ(open.join("dee", "Dee", "", false), "");
    // Joining again updates the name but does not move an observer to a seat, even though one is
    // free and wanted.
    EXPECT_EQ(open.join("dee", "Dee 2", "", true), "");
    EXPECT_EQ(open.observers, (std::vector<std::string>{"dee"}));
    EXPECT_EQ(open.seat_of("dee"), std::nullopt);
    EXPECT_EQ(open.people.at("dee"), "Dee 2");

    // A host named in the call is taken over even if that player never joined; a later join with
    // an empty host leaves it alone.
    EXPECT_EQ(open.join("eve", "Eve", "stranger", true), "");
    EXPECT_EQ(open.host, "stranger");
    EXPECT_EQ(open.join("fay", "Fay", "", true), "");
    EXPECT_EQ(open.host, "stranger");
}

TEST(TableMembership, ComingBackAndRefusals) {
    mod_runtime::table::Table t = mod_runtime::table::Table::with_seats(3);
    t.join("ann", "Ann", "", true);
    t.join("bob", "Bob", "", true);
    t.ready[1] = true;
    // Leaving without giving up the seat only marks ann as away, which is what lets her come back
    // to it.
    t.leave("ann", false);
    EXPECT_FALSE(t.connected[0]);
    // The false for wanting a seat has no effect on a player who already owns one: ann is
    // reconnected in seat 0 under her new name.
    EXPECT_EQ(t.join("ann", "Annie", "", false), "");
    EXPECT_EQ(t.seats[0], "ann");
    EXPECT_TRUE(t.connected[0]);
    EXPECT_EQ(t.names[0], "Annie");
    EXPECT_EQ(t.people.at("ann"), "Annie");
    EXPECT_TRUE(t.ready[1]);  // others' readiness untouched

    t.banned.push_back("bad");
    // Computer names are refused as accounts before the ban list is consulted, so cpu:9 gets the
    // first message although it is banned too.
    t.banned.push_back("cpu:9");
    JsonScriptObject object = object_of(t);
    const JsonScriptObject original = object;
    EXPECT_EQ(table::join(object, "", "X", "", true), "Invalid player account.");
    EXPECT_EQ(table::join(object, "cpu:9", "X", "", true), "Invalid player account.");
    EXPECT_EQ(table::join(object, "bad", "X", "", true), "You are banned from this table.");
    EXPECT_EQ(object, original);
}

TEST(TableMembership, Leaving) {
    mod_runtime::table::Table t = mod_runtime::table::Table::with_seats(3);
    t.join("host", "Host", "", true);
    t.join("ann", "Ann", "", true);
    t.join("obs", "Obs", "", false);
    t.computer_seat(2);
    t.ready[0] = t.ready[1] = true;

    mod_runtime::table::Table away = t;
    // Going away without freeing the seat clears only ann's own flags; the host stays ready.
    away.leave("ann", false);
    EXPECT_FALSE(away.connected[1] || away.ready[1]);
    EXPECT_TRUE(away.ready[0]);
    EXPECT_EQ(away.seats[1], "ann");

    mod_runtime::table::Table freed = t;
    freed.leave("ann", true);
    EXPECT_EQ(freed.seats[1], "");
    // Freeing a seat resets the readiness of the remaining people, but not that of the computer in
    // seat 2.
    EXPECT_EQ(freed.ready, (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(freed.people.contains("ann"));

    mod_runtime::table::Table host_left = t;
    host_left.leave("host", true);
    // The host role is not passed on when the host gives up the seat.
    EXPECT_EQ(host_left.host, "host");

    mod_runtime::table::Table watcher_left = t;
    // An observer has no seat to keep, so leaving removes the entry even with false.
    watcher_left.leave("obs", false);
    EXPECT_TRUE(watcher_left.observers.empty());

    JsonScriptObject object = object_of(t);
    // Leaving by someone unknown to the table succeeds and changes nothing.
    ASSERT_TRUE(table::leave(object, "nobody", true));
    EXPECT_EQ(record_of(object), t);
}

TEST(TableActions, CommonChecksInOrder) {
    mod_runtime::table::Table t = hosted();
    // ann keeps her seat on purpose: a ban counts for more than membership.
    t.banned.push_back("ann");
    EXPECT_EQ(apply(t, "", "start").result, "You cannot manage this table.");
    EXPECT_EQ(apply(t, "cpu:0", "start").result, "You cannot manage this table.");
    EXPECT_EQ(apply(t, "ann", "claim_seat", seat(3)).result, "You cannot manage this table.");
    // The calls below fail on several counts at once, so the text shows which check comes first:
    // account and ban, membership, known action, host, seat number, and only then whether a hand
    // is running. Action names are case-sensitive.
    EXPECT_EQ(apply(t, "stranger", "dance").result, "Join the table first.");
    EXPECT_EQ(apply(t, "obs", "dance").result, "Unknown table action.");
    EXPECT_EQ(apply(t, "obs", "Start").result, "Unknown table action.");
    EXPECT_EQ(apply(t, "obs", "start").result, "The host starts each hand.");
    EXPECT_EQ(apply(t, "obs", "add_cpu", seat(9), false).result, "Only the host can manage seats.");
    EXPECT_EQ(apply(t, "host", "add_cpu", seat(9), false).result, "Choose a seat from 1 to 4.");

    // The value is converted before anything else is looked at.
    JsonScriptObject object = object_of(t);
    // The failed conversion is reported as the answer, although start needs no value and would be
    // refused for other reasons.
    EXPECT_EQ(table::apply(object, "host", "start", base::fail("cannot serialize external references"), true),
              "cannot serialize external references");

    // A host named by a join who never joined is not a member.
    mod_runtime::table::Table named = mod_runtime::table::Table::with_seats(2);
    // boss becomes host by name alone, without an entry among the people.
    named.join("ann", "Ann", "boss", true);
    EXPECT_EQ(apply(named, "boss", "start").result, "Join the table first.");
}

TEST(TableActions, ClaimSeat) {
    const mod_runtime::table::Table t = hosted();
    // The seat must be an integer from 0 to 3 inside an object. A whole number stored as floating
    // point, such as 1.0, is refused too, as are a bare number and a missing member.
    for (const Json& bad : {seat(4), seat(-1), Json{{"seat", 2.5}}, Json{{"seat", 1.0}}, Json(3), Json::object()})
        EXPECT_EQ(apply(t, "obs", "claim_seat", bad).result, "Choose a seat from 1 to 4.");
    const Applied claimed = apply(t, "obs", "claim_seat", seat(3));
    EXPECT_EQ(claimed.result, "");
    EXPECT_EQ(claimed.after.seats[3], "obs");
    EXPECT_EQ(claimed.after.names[3], "Obs");
    EXPECT_TRUE(claimed.after.observers.empty());

    mod_runtime::table::Table with_cpu = t;
    with_cpu.computer_seat(2);
    with_cpu.ready[0] = true;
    // A computer's seat may be taken like a free one. The newcomer is connected but not ready, and
    // the change of seats also clears the host's readiness.
    const Applied took = apply(with_cpu, "obs", "claim_seat", seat(2));
    EXPECT_EQ(took.after.seats[2], "obs");
    EXPECT_FALSE(took.after.cpus[2]);
    EXPECT_TRUE(took.after.connected[2]);
    EXPECT_EQ(took.after.ready, (std::vector<bool>{false, false, false, false}));

    // Claiming one's own seat succeeds without changing anything.
    EXPECT_EQ(apply(t, "ann", "claim_seat", seat(1)).result, "");
    EXPECT_EQ(apply(t, "ann", "claim_seat", seat(1)).after, t);
    // Moving frees the old seat in the same step, so a player does not hold two.
    const Applied moved = apply(t, "ann", "claim_seat", seat(2));
    EXPECT_EQ(moved.after.seats[1], "");
    EXPECT_EQ(moved.after.seats[2], "ann");
    EXPECT_EQ(apply(t, "ann", "claim_seat", seat(0)).result, "That seat belongs to another player.");
    EXPECT_EQ(apply(t, "ann", "claim_seat", seat(2), false).result, "Seats can change between hands.");
}

TEST(TableActions, ReadyObserveStart) {
    mod_runtime::table::Table t = hosted();
    const Json ready = Json{{"ready", true}};
    const Applied readied = apply(t, "ann", "set_ready", ready);
    EXPECT_EQ(readied.after.ready, (std::vector<bool>{false, true, false, false}));
    // During a hand even seated ann gets this text, the same one an observer gets.
    EXPECT_EQ(apply(t, "ann", "set_ready", ready, false).result, "Take a seat before readying up.");
    EXPECT_EQ(apply(t, "obs", "set_ready", ready).result, "Take a seat before readying up.");
    EXPECT_EQ(apply(t, "ann", "set_ready", true).result, "Choose ready or not ready.");
    // The value must be a real boolean; the number 1 does not count as true.
    EXPECT_EQ(apply(t, "ann", "set_ready", Json{{"ready", 1}}).result, "Choose ready or not ready.");
    mod_runtime::table::Table away = t;
    away.connected[1] = false;
    EXPECT_EQ(apply(away, "ann", "set_ready", ready).result, "Reconnect before readying up.");

    const Applied watching = apply(t, "ann", "become_observer");
    EXPECT_EQ(watching.after.seats[1], "");
    EXPECT_EQ(watching.after.observers, (std::vector<std::string>{"obs", "ann"}));
    EXPECT_EQ(apply(t, "ann", "become_observer", nullptr, false).result, "Keep your seat until the hand ends.");

    // Nobody in the starting table is ready yet, so the host's first attempt fails.
    EXPECT_EQ(apply(t, "host", "start").result, "Every seated player must be connected and ready.");
    mod_runtime::table::Table all_set = t;
    all_set.ready[0] = all_set.ready[1] = true;
    const Applied started = apply(all_set, "host", "start");
    EXPECT_EQ(started.result, "");
    // Starting fills the two free seats with computers. Unlike other changes of seats it keeps
    // readiness, since clearing it would undo the condition for the start.
    EXPECT_EQ(started.after.seats, (std::vector<std::string>{"host", "ann", "cpu:2", "cpu:3"}));
    // The name counts from 1, so the computer in seat index 3 is Computer 4.
    EXPECT_EQ(started.after.names[3], "Computer 4");
    EXPECT_EQ(started.after.ready, (std::vector<bool>{true, true, true, true}));  // no readiness reset
    EXPECT_EQ(apply(all_set, "host", "start", nullptr, false).result, "A hand is already in progress.");
}

TEST(TableActions, HostSeatManagement) {
    mod_runtime::table::Table t = hosted();
    t.ready[1] = true;
    const Applied filled = apply(t, "host", "fill_cpus");
    EXPECT_EQ(filled.after.seats, (std::vector<std::string>{"host", "ann", "cpu:2", "cpu:3"}));
    // Filling seats clears ann's readiness, while the new computers are ready at once.
    EXPECT_EQ(filled.after.ready, (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(apply(t, "host", "fill_cpus", nullptr, false).result, "Seats can change between hands.");

    EXPECT_EQ(apply(t, "host", "add_cpu", seat(2)).after.seats[2], "cpu:2");
    EXPECT_EQ(apply(t, "host", "add_cpu", seat(2), false).result, "Seats can change between hands.");
    // Adding needs a free seat and removing needs a computer's; both refusals share one text.
    EXPECT_EQ(apply(filled.after, "host", "add_cpu", seat(2)).result, "Choose an available seat.");
    EXPECT_EQ(apply(filled.after, "host", "remove_cpu", seat(2)).after.seats[2], "");
    EXPECT_EQ(apply(t, "host", "remove_cpu", seat(2)).result, "Choose an available seat.");

    // Both modes may take the seat from a person. With "open" ann moves to the observers and the
    // seat becomes free; with "computer" cpu:1 takes over.
    const Applied opened = apply(t, "host", "seat_mode", Json{{"seat", 1}, {"mode", "open"}});
    EXPECT_EQ(opened.after.seats[1], "");
    EXPECT_EQ(opened.after.observers, (std::vector<std::string>{"obs", "ann"}));
    const Applied computer = apply(t, "host", "seat_mode", Json{{"seat", 1}, {"mode", "computer"}});
    EXPECT_EQ(computer.after.seats[1], "cpu:1");
    // The mode is case-sensitive, and a missing mode gives the same answer.
    EXPECT_EQ(apply(t, "host", "seat_mode", Json{{"seat", 1}, {"mode", "Open"}}).result,
              "Choose Computer or Open.");
    EXPECT_EQ(apply(t, "host", "seat_mode", seat(1)).result, "Choose Computer or Open.");
}

TEST(TableActions, KickBanReplace) {
    mod_runtime::table::Table t = hosted();
    t.join("bob", "Bob", "", true);  // seat 2
    const Applied kicked = apply(t, "host", "kick", seat(1));
    EXPECT_EQ(kicked.after.seats[1], "");
    EXPECT_TRUE(kicked.after.people.contains("ann"));
    // During a hand the seat can't be left empty, so a ready and connected computer takes it over.
    // Between hands, as above, it becomes free.
    const Applied kicked_in_hand = apply(t, "host", "kick", seat(1), false);
    EXPECT_EQ(kicked_in_hand.after.seats[1], "cpu:1");
    EXPECT_TRUE(kicked_in_hand.after.ready[1] && kicked_in_hand.after.connected[1]);
    EXPECT_TRUE(kicked_in_hand.after.people.contains("ann"));
    // Refused for the host's own seat and, in the next line, for an empty one.
    EXPECT_EQ(apply(t, "host", "kick", seat(0)).result, "Choose another human player.");
    EXPECT_EQ(apply(t, "host", "kick", seat(3)).result, "Choose another human player.");

    mod_runtime::table::Table already = t;
    already.banned.push_back("ann");
    // Banning someone already on the list must not add a second entry.
    EXPECT_EQ(apply(already, "host", "ban", seat(1)).after.banned, (std::vector<std::string>{"ann"}));
    const Applied banned = apply(t, "host", "ban", seat(1));
    EXPECT_EQ(banned.after.banned, (std::vector<std::string>{"ann"}));
    EXPECT_EQ(apply(banned.after, "ann", "claim_seat", seat(3)).result, "You cannot manage this table.");

    // The refusal is the same between hands: what counts is that ann is still connected.
    for (bool between : {true, false})
        EXPECT_EQ(apply(t, "host", "replace_cpu", seat(1), between).result,
                  "Only a disconnected player can be replaced during a hand.");
    mod_runtime::table::Table away = t;
    away.leave("ann", false);
    // ann is away but not removed: she becomes an observer and could return as one.
    const Applied replaced = apply(away, "host", "replace_cpu", seat(1), false);
    EXPECT_EQ(replaced.after.seats[1], "cpu:1");
    EXPECT_EQ(replaced.after.observers, (std::vector<std::string>{"obs", "ann"}));
}

TEST(TableProtocol, MakingAndMatching) {
    const auto cards = table::protocol("cards", 3);
    ASSERT_TRUE(cards);
    EXPECT_EQ(*cards, (Json{{"id", "cards"}, {"version", 3}}));
    const std::string refused = "protocol needs a name and a positive version";
    // Versions start at 1, and a name needs something other than blanks, where the wide blank
    // U+3000 counts as one. 129 characters are one too many.
    for (auto [name, version] : std::initializer_list<std::pair<std::string, int64_t>>{
             {"cards", 0}, {"cards", -1}, {"", 1}, {"   ", 1}, {"\u3000", 1}, {std::string(129, 'a'), 1}})
        EXPECT_EQ(table::protocol(name, version).error(), refused) << name;
    EXPECT_TRUE(table::protocol(std::string(128, 'a'), 1));
    std::string wide;
    // The limit counts bytes, not characters: 43 euro signs of 3 bytes each make 129.
    for (int i = 0; i < 43; ++i) wide += "\u20ac";  // 129 bytes
    EXPECT_EQ(table::protocol(wide, 1).error(), refused);
    // Blanks around a name are kept, not trimmed, so " cards" and "cards" are different protocols.
    EXPECT_EQ(*table::protocol(" cards", 1), (Json{{"id", " cards"}, {"version", 1}}));

    const JsonScriptObject carrying(Json{{"protocol", *cards}});
    // Both ends of the version range are included: version 3 fits 1 to 3 and also 3 to 3.
    EXPECT_TRUE(table::compatible(carrying, "cards", 1, 3));
    EXPECT_TRUE(table::compatible(carrying, "cards", 3, 3));
    EXPECT_FALSE(table::compatible(carrying, "cards", 4, 9));
    EXPECT_FALSE(table::compatible(carrying, "Cards", 1, 3));
    // The range 0 to 5 contains version 3 but is refused because its lower end is not positive;
    // the next one is refused because its ends are reversed.
    EXPECT_FALSE(table::compatible(carrying, "cards", 0, 5));
    EXPECT_FALSE(table::compatible(carrying, "cards", 3, 2));
    EXPECT_FALSE(table::compatible(JsonScriptObject(Json{{"protocol", *table::protocol(" cards", 1)}}), "cards", 1, 1));
    EXPECT_FALSE(table::compatible(JsonScriptObject(), "cards", 1, 3));
    EXPECT_FALSE(table::compatible(JsonScriptObject(Json{{"other", *cards}}), "cards", 1, 3));
    EXPECT_FALSE(table::compatible(JsonScriptObject(Json{{"protocol", "cards"}}), "cards", 1, 3));
    // The version must be stored as an integer, so 3.0 does not match even though its value lies
    // in the range.
    EXPECT_FALSE(table::compatible(JsonScriptObject(Json{{"protocol", {{"id", "cards"}, {"version", 3.0}}}}),
                                   "cards", 1, 5));
    // 2^63 is one more than INT64_MAX and must not wrap to a negative number or match the upper
    // end.
    EXPECT_FALSE(table::compatible(
        JsonScriptObject(Json{{"protocol", {{"id", "cards"}, {"version", uint64_t{1} << 63}}}}), "cards", 1,
        INT64_MAX));
    JsonScriptObject with_function(Json{{"protocol", *cards}});
    // Puts a function in place of the valid description, which then can't be read as data; the
    // answer is false, not an error.
    with_function.put_function("protocol");
    EXPECT_FALSE(table::compatible(with_function, "cards", 1, 3));
}
