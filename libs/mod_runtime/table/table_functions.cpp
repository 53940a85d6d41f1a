/*
 * Runs the script-facing table calls on one pattern: validate the object into a `Table` record,
 * call a method on that record, and write it back if the call can change the table. Work happens
 * on a copy, so a failed read or a refusal returns before anything is written.
 */
#include "mod_runtime/table/table_functions.h"

#include "mod_runtime/table/table.h"

namespace mod_runtime::table {

base::Result<rune::Json> new_table(int64_t seat_count) {
    // Checked while still signed, because a negative count cast to `size_t` would become a huge
    // one.
    if (seat_count < 1 || seat_count > static_cast<int64_t>(max_table_seats))
        return base::fail("table needs 1\u2013256 seats");
    return Table::with_seats(static_cast<size_t>(seat_count)).serialize();
}

base::Result<int64_t> seat_of(const ScriptObject& table, std::string_view player) {
    const auto seat = TRY(Table::validate(table)).seat_of(player);
    return seat ? static_cast<int64_t>(*seat) : -1;
}

base::Result<bool> all_ready(const ScriptObject& table) { return TRY(Table::validate(table)).all_ready(); }

base::Status reset_ready(ScriptObject& table) {
    Table record = TRY(Table::validate(table));
    record.reset_ready();
    return record.to_value(table);
}

// Read failures, refusals and write failures all come back as text, so "" means the change was
// both accepted and written.
std::string join(ScriptObject& table, std::string_view player, std::string_view name, std::string_view host,
                 bool take_seat) {
    auto record = Table::validate(table);
    if (!record) return record.error();
    std::string refusal = record->join(player, name, host, take_seat);
    if (!refusal.empty()) return refusal;
    if (auto written = record->to_value(table); !written) return written.error();
    return "";
}

base::Status leave(ScriptObject& table, std::string_view player, bool free_seat) {
    Table record = TRY(Table::validate(table));
    record.leave(player, free_seat);
    return record.to_value(table);
}

std::string apply(ScriptObject& table, std::string_view player, std::string_view action,
                  const base::Result<rune::Json>& value, bool between_hands) {
    auto record = Table::validate(table);
    if (!record) return record.error();
    // The conversion's failure is looked at only after the table has been read, so a broken table
    // is reported ahead of bad action data.
    if (!value) return value.error();
    std::string refusal = record->apply_action(player, action, *value, between_hands);
    if (!refusal.empty()) return refusal;
    if (auto written = record->to_value(table); !written) return written.error();
    return "";
}

}  // namespace mod_runtime::table
