/*
 * Moves a table between its script object, JSON and the `Table` record, and edits seats and
 * observers in that record. Reading runs from `validate` through `from_value` to one reader per
 * field, and the first failure ends it; writing runs through `serialize` and `to_value`. The five
 * per-seat lists are parallel: `from_value` accepts them only at equal length, and the seat
 * methods index them without a check, so a seat number must be below `seat_count`.
 */
#include "mod_runtime/table/table.h"

#include <fmt/format.h>

#include <algorithm>

#include "protocol/json_reader.h"

namespace mod_runtime::table {
namespace {

using rune::Json;

// How a value found where another kind was expected is named in "invalid type: {}, expected {}".
std::string describe_found(const Json& value) {
    using Number = protocol::json::Number;
    using Kind = Number::Kind;
    switch (value.type()) {
        case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
        case Json::value_t::number_integer:
            return protocol::json::found_text(Number{.kind = Kind::signed_integer, .i = value.get<int64_t>()});
        case Json::value_t::number_unsigned:
            return protocol::json::found_text(Number{.kind = Kind::unsigned_integer, .u = value.get<uint64_t>()});
        case Json::value_t::number_float:
            return protocol::json::found_text(Number{.kind = Kind::floating, .f = value.get<double>()});
        case Json::value_t::string: return protocol::json::found_text_string(value.get_ref<const std::string&>());
        case Json::value_t::array:
        case Json::value_t::binary: return "sequence";
        case Json::value_t::object: return "map";
        case Json::value_t::null:
        case Json::value_t::discarded: break;
    }
    // Null and discarded values both leave the switch and share this word.
    return "null";
}

// A `seats` value of true, for example, gives "invalid table: invalid type: boolean `true`,
// expected a sequence".
base::Status mismatch(const Json& found, std::string_view expected) {
    return base::fail(fmt::format("invalid table: invalid type: {}, expected {}", describe_found(found), expected));
}

base::Status read_text(const Json& value, std::string& out) {
    if (!value.is_string()) return mismatch(value, "a string");
    out = value.get<std::string>();
    return {};
}

// Flags are read as char: std::vector<bool> has no element references to read into.
base::Status read_flag(const Json& value, char& out) {
    if (!value.is_boolean()) return mismatch(value, "a boolean");
    out = value.get<bool>();
    return {};
}

// Stops at the first element that `element` refuses. `out` then holds the items read so far
// followed by default values, so a caller must drop it on failure, as `from_value` does with its
// whole table.
template <typename T>
base::Status read_list(const Json& value, std::vector<T>& out, base::Status (*element)(const Json&, T&)) {
    if (!value.is_array()) return mismatch(value, "a sequence");
    out.assign(value.size(), T{});
    for (size_t i = 0; i < value.size(); ++i) {
        T item{};
        TRY_VOID(element(value[i], item));
        out[i] = std::move(item);
    }
    return {};
}

// Names are read in ascending byte order of the ids, so the first wrong one in that order
// decides the message.
base::Status read_people(const Json& value, std::map<std::string, std::string>& out) {
    if (!value.is_object()) return mismatch(value, "a map");
    std::vector<std::pair<std::string_view, const Json*>> members;
    // The views and pointers borrow from `value`, so sorting copies no text.
    for (const auto& [id, name] : value.items()) members.emplace_back(id, &name);
    // With wrong values under both "b" and "a", the one under "a" is reported whatever the order
    // in the object. The stable sort keeps equal ids in their given order, so the later one would
    // win below.
    std::ranges::stable_sort(members, {}, &std::pair<std::string_view, const Json*>::first);
    for (const auto& [id, name_value] : members) {
        std::string name;
        TRY_VOID(read_text(*name_value, name));
        out.insert_or_assign(out.end(), std::string(id), std::move(name));  // in ascending order: at the end
    }
    return {};
}

// `key` must be one of `table_fields`. The last three are told apart only by the fall-through,
// where anything other than "cpus" and "ready" lands in `connected`, so a new field needs its own
// branch above that.
base::Status read_field(Table& table, std::string_view key, const Json& value) {
    if (key == "host") return read_text(value, table.host);
    if (key == "seats") return read_list<std::string>(value, table.seats, read_text);
    if (key == "names") return read_list<std::string>(value, table.names, read_text);
    if (key == "observers") return read_list<std::string>(value, table.observers, read_text);
    if (key == "banned") return read_list<std::string>(value, table.banned, read_text);
    if (key == "people") return read_people(value, table.people);
    std::vector<bool>& flags = key == "cpus" ? table.cpus : key == "ready" ? table.ready : table.connected;
    std::vector<char> read;
    TRY_VOID(read_list<char>(value, read, read_flag));
    // The table's flags change only once the whole list has been read.
    flags.assign(read.begin(), read.end());
    return {};
}

Json text_array(const std::vector<std::string>& texts) { return Json(texts); }
Json flag_array(const std::vector<bool>& flags) {
    // Starting from an explicit array makes an empty list come out as an empty sequence, which
    // `read_list` accepts, and not as null.
    Json out = Json::array();
    for (bool flag : flags) out.push_back(flag);
    return out;
}

}  // namespace

// The prefix has to stay the one `computer_seat` gives its ids. The test is case-sensitive and
// needs the colon, so "cpu" alone passes as a player.
bool is_player_account(std::string_view id) { return !id.empty() && !id.starts_with("cpu:"); }

// The count is not checked here; `new_table` bounds it first. Host, people, observers and bans
// start empty.
Table Table::with_seats(size_t count) {
    Table table;
    table.seats.assign(count, "");
    table.names.assign(count, "");
    table.cpus.assign(count, false);
    table.ready.assign(count, false);
    table.connected.assign(count, false);
    return table;
}

// Collects only the nine known keys, so additional members of the script object are ignored. An
// absent key is skipped here and left for `from_value` to report, while a failed conversion
// returns at once, ahead of any kind or missing-field message.
base::Result<Table> Table::validate(const ScriptObject& object) {
    Json fields = Json::object();
    for (std::string_view key : table_fields) {
        auto value = object.get(key);
        if (!value) continue;
        if (!*value) return base::fail(std::move(value->error()));
        fields[std::string(key)] = std::move(**value);
    }
    return from_value(fields);
}

base::Result<Table> Table::from_value(const Json& fields) {
    std::vector<std::string_view> present;
    for (std::string_view key : table_fields)
        if (fields.contains(key)) present.push_back(key);
    // Kinds are checked in alphabetical key order, from `banned` to `seats`, and missing keys
    // afterwards in declaration order. With `host` missing and `seats` a number, the message is
    // about `seats`.
    std::ranges::sort(present);
    Table table;
    for (std::string_view key : present) TRY_VOID(read_field(table, key, fields.at(std::string(key))));
    for (std::string_view key : table_fields)
        if (!fields.contains(key)) return base::fail(fmt::format("invalid table: missing field `{}`", key));
    // This check is what lets the seat methods use one index for all five lists: 4 seats with 3
    // names are refused, as are 0 or 257 seats.
    const size_t count = table.seats.size();
    if (count < 1 || count > max_table_seats || table.names.size() != count || table.cpus.size() != count ||
        table.ready.size() != count || table.connected.size() != count)
        return base::fail("table seat arrays must have the same length (1\u2013256)");
    return table;
}

Json Table::serialize() const {
    Json people_object = Json::object();
    for (const auto& [id, name] : people) rune::append_member(people_object, id, name);  // ids are unique
    // Each key of `table_fields` has to be written here, since `from_value` refuses a table that
    // lacks one.
    Json out = Json::object();
    out["host"] = host;
    out["seats"] = text_array(seats);
    out["names"] = text_array(names);
    out["cpus"] = flag_array(cpus);
    out["ready"] = flag_array(ready);
    out["connected"] = flag_array(connected);
    out["people"] = std::move(people_object);
    out["observers"] = text_array(observers);
    out["banned"] = text_array(banned);
    return out;
}

base::Status Table::to_value(ScriptObject& object) const { return object.set(serialize()); }

std::optional<size_t> Table::seat_of(std::string_view player) const {
    // An empty id marks a free seat, so searching for "" would report the first free seat as the
    // player's.
    if (player.empty()) return std::nullopt;
    const auto found = std::ranges::find(seats, player);
    if (found == seats.end()) return std::nullopt;
    return static_cast<size_t>(found - seats.begin());
}

bool Table::is_banned(std::string_view player) const { return std::ranges::find(banned, player) != banned.end(); }

// Resets the seat in all five lists together; the occupant's entry in `people` stays.
void Table::clear_seat(size_t seat) {
    seats[seat].clear();
    names[seat].clear();
    cpus[seat] = connected[seat] = ready[seat] = false;
}

// The id counts from 0 and the name from 1: seat 2 becomes "cpu:2", shown as "Computer 3". Any
// earlier occupant is overwritten.
void Table::computer_seat(size_t seat) {
    seats[seat] = fmt::format("cpu:{}", seat);
    names[seat] = fmt::format("Computer {}", seat + 1);
    cpus[seat] = connected[seat] = ready[seat] = true;
}

void Table::fill_empty_seats_with_computers() {
    for (size_t seat = 0; seat < seat_count(); ++seat)
        if (seats[seat].empty()) computer_seat(seat);
}

// Keeps each observer listed once, in order of arrival; bans and seats are not looked at here.
void Table::add_observer(std::string_view player) {
    if (std::ranges::find(observers, player) == observers.end()) observers.emplace_back(player);
}

void Table::remove_observer(std::string_view player) { std::erase(observers, player); }

bool Table::all_ready() const {
    // Empty and computer seats are passed over, so a table without any human counts as ready.
    for (size_t seat = 0; seat < seat_count(); ++seat)
        if (is_human(seat) && !(connected[seat] && ready[seat])) return false;
    return true;
}

}  // namespace mod_runtime::table
