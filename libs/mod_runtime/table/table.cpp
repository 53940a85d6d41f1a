#include "mod_runtime/table/table.h"

#include <fmt/format.h>

#include <algorithm>

namespace mod_runtime {
namespace {

base::Status mismatch(const JsonValue& found, std::string_view expected) {
    return base::fail(fmt::format("invalid table: invalid type: {}, expected {}", describe_found(found), expected));
}

base::Status read_text(const JsonValue& value, std::string& out) {
    const auto* text = value.as<std::string>();
    if (!text) return mismatch(value, "a string");
    out = *text;
    return {};
}

// Flags are read as char: std::vector<bool> has no element references to read into.
base::Status read_flag(const JsonValue& value, char& out) {
    const auto* flag = value.as<bool>();
    if (!flag) return mismatch(value, "a boolean");
    out = *flag;
    return {};
}

template <typename T>
base::Status read_list(const JsonValue& value, std::vector<T>& out, base::Status (*element)(const JsonValue&, T&)) {
    const auto* array = value.as<JsonArray>();
    if (!array) return mismatch(value, "a sequence");
    out.assign(array->size(), T{});
    for (size_t i = 0; i < array->size(); ++i) {
        T item{};
        TRY_VOID(element((*array)[i], item));
        out[i] = std::move(item);
    }
    return {};
}

base::Status read_people(const JsonValue& value, std::map<std::string, std::string>& out) {
    const auto* object = value.as<JsonObject>();
    if (!object) return mismatch(value, "a map");
    std::vector<const JsonMember*> members;
    for (const JsonMember& member : *object) members.push_back(&member);
    std::stable_sort(members.begin(), members.end(), [](const auto* a, const auto* b) { return a->key < b->key; });
    for (const JsonMember* member : members) {
        std::string name;
        TRY_VOID(read_text(member->value, name));
        out.insert_or_assign(member->key, std::move(name));
    }
    return {};
}

base::Status read_field(Table& table, std::string_view key, const JsonValue& value) {
    if (key == "host") return read_text(value, table.host);
    if (key == "seats") return read_list<std::string>(value, table.seats, read_text);
    if (key == "names") return read_list<std::string>(value, table.names, read_text);
    if (key == "observers") return read_list<std::string>(value, table.observers, read_text);
    if (key == "banned") return read_list<std::string>(value, table.banned, read_text);
    if (key == "people") return read_people(value, table.people);
    std::vector<bool>& flags = key == "cpus" ? table.cpus : key == "ready" ? table.ready : table.connected;
    std::vector<char> read;
    TRY_VOID(read_list<char>(value, read, read_flag));
    flags.assign(read.begin(), read.end());
    return {};
}

JsonValue text_array(const std::vector<std::string>& texts) { return JsonArray(texts.begin(), texts.end()); }
JsonValue flag_array(const std::vector<bool>& flags) {
    JsonArray out;
    for (bool flag : flags) out.emplace_back(flag);
    return out;
}

}  // namespace

bool is_player_account(std::string_view id) { return !id.empty() && !id.starts_with("cpu:"); }

Table Table::with_seats(size_t count) {
    Table table;
    table.seats.assign(count, "");
    table.names.assign(count, "");
    table.cpus.assign(count, false);
    table.ready.assign(count, false);
    table.connected.assign(count, false);
    return table;
}

base::Result<Table> Table::validate(const ScriptObject& object) {
    JsonObject fields;
    for (std::string_view key : table_fields) {
        auto value = object.get(key);
        if (!value) continue;
        if (!*value) return base::fail(std::move(value->error()));
        fields.push_back({std::string(key), std::move(**value)});
    }
    return from_value(fields);
}

base::Result<Table> Table::from_value(const JsonObject& fields) {
    std::vector<const JsonMember*> present;
    for (const JsonMember& member : fields)
        if (std::ranges::find(table_fields, member.key) != table_fields.end()) present.push_back(&member);
    std::stable_sort(present.begin(), present.end(), [](const auto* a, const auto* b) { return a->key < b->key; });
    Table table;
    for (const JsonMember* member : present) TRY_VOID(read_field(table, member->key, member->value));
    for (std::string_view key : table_fields)
        if (!find_member(fields, key)) return base::fail(fmt::format("invalid table: missing field `{}`", key));
    const size_t count = table.seats.size();
    if (count < 1 || count > max_table_seats || table.names.size() != count || table.cpus.size() != count ||
        table.ready.size() != count || table.connected.size() != count)
        return base::fail("table seat arrays must have the same length (1\u2013256)");
    return table;
}

JsonObject Table::serialize() const {
    JsonObject people_object;
    for (const auto& [id, name] : people) people_object.push_back({id, name});
    return {
        {"host", host},
        {"seats", text_array(seats)},
        {"names", text_array(names)},
        {"cpus", flag_array(cpus)},
        {"ready", flag_array(ready)},
        {"connected", flag_array(connected)},
        {"people", std::move(people_object)},
        {"observers", text_array(observers)},
        {"banned", text_array(banned)},
    };
}

base::Status Table::to_value(ScriptObject& object) const { return object.set(serialize()); }

std::optional<size_t> Table::seat_of(std::string_view player) const {
    if (player.empty()) return std::nullopt;
    const auto found = std::ranges::find(seats, player);
    if (found == seats.end()) return std::nullopt;
    return static_cast<size_t>(found - seats.begin());
}

bool Table::is_banned(std::string_view player) const { return std::ranges::find(banned, player) != banned.end(); }

void Table::clear_seat(size_t seat) {
    seats[seat].clear();
    names[seat].clear();
    cpus[seat] = connected[seat] = ready[seat] = false;
}

void Table::computer_seat(size_t seat) {
    seats[seat] = fmt::format("cpu:{}", seat);
    names[seat] = fmt::format("Computer {}", seat + 1);
    cpus[seat] = connected[seat] = ready[seat] = true;
}

void Table::fill_empty_seats_with_computers() {
    for (size_t seat = 0; seat < seat_count(); ++seat)
        if (seats[seat].empty()) computer_seat(seat);
}

void Table::add_observer(std::string_view player) {
    if (std::ranges::find(observers, player) == observers.end()) observers.emplace_back(player);
}

void Table::remove_observer(std::string_view player) { std::erase(observers, player); }

bool Table::all_ready() const {
    for (size_t seat = 0; seat < seat_count(); ++seat)
        if (is_human(seat) && !(connected[seat] && ready[seat])) return false;
    return true;
}

}  // namespace mod_runtime
