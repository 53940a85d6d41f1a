/*
 * Brings players to the table and takes them away, keeping a seat across a dropped connection when
 * asked to. leave without `free_seat` only marks the seat disconnected and not ready, and a later
 * join by the same player finds it again.
 */
#include <algorithm>

#include "mod_runtime/table/table.h"

namespace mod_runtime::table {

std::string Table::join(std::string_view player, std::string_view name, std::string_view host_id, bool take_seat) {
    if (!is_player_account(player)) return "Invalid player account.";
    if (is_banned(player)) return "You are banned from this table.";
    // A given host id replaces the present host; without one, the first player to join an unhosted
    // table becomes host.
    if (!host_id.empty())
        host = host_id;
    else if (host.empty())
        host = player;
    people.insert_or_assign(std::string(player), std::string(name));

    if (const auto own = seat_of(player)) {
        // Coming back to a seat kept for the player: readiness and the other seats stay.
        names[*own] = name;
        connected[*own] = true;
        return "";
    }
    // Someone already observing is not seated by joining again; they have to claim a seat.
    // Otherwise the lowest empty seat is taken, and a full table makes the player an observer.
    if (take_seat && std::ranges::find(observers, player) == observers.end()) {
        const auto empty = std::ranges::find(seats, "");
        if (empty != seats.end()) {
            const size_t seat = static_cast<size_t>(empty - seats.begin());
            seats[seat] = player;
            names[seat] = name;
            cpus[seat] = false;
            connected[seat] = true;
            reset_ready();
            return "";
        }
    }
    add_observer(player);
    return "";
}

void Table::leave(std::string_view player, bool free_seat) {
    if (const auto own = seat_of(player)) {
        connected[*own] = ready[*own] = false;
        if (free_seat) {
            clear_seat(*own);
            reset_ready();
        }
    }
    remove_observer(player);
}

}  // namespace mod_runtime::table
