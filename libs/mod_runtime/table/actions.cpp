/*
 * Applies a player's request to the table's seats. apply_action first checks who is asking and
 * whether the action is known, then runs one branch, and a refusal returns its message before any
 * seat, observer or ban is changed. The branches work on the per-seat arrays `seats`, `names`,
 * `cpus`, `connected` and `ready`, where one index means the same seat in each, so they have to be
 * changed together. Changes to the seating between hands also reset readiness, so that players
 * confirm the new line-up; `start` is the exception.
 */
#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "mod_runtime/table/json_members.h"
#include "mod_runtime/table/table.h"

namespace mod_runtime::table {
namespace {

constexpr std::string_view between_hands_only = "Seats can change between hands.";
constexpr std::string_view available_seat = "Choose an available seat.";

// Names listed here are refused to everyone but the host. A new name also needs its own branch in
// apply_action, as a known action without one falls into the last branch and is handled as
// `replace_cpu`.
bool is_host_action(std::string_view action) {
    constexpr std::array<std::string_view, 7> host_actions = {"fill_cpus", "add_cpu", "remove_cpu", "seat_mode",
                                                              "kick",      "ban",     "replace_cpu"};
    return std::ranges::find(host_actions, action) != host_actions.end();
}

bool is_action(std::string_view action) {
    // `start` stands here although it is the host's alone, because it has its own check and
    // message in apply_action.
    constexpr std::array<std::string_view, 4> member_actions = {"claim_seat", "set_ready", "become_observer", "start"};
    return is_host_action(action) || std::ranges::find(member_actions, action) != member_actions.end();
}

}  // namespace

base::Result<size_t> Table::seat_index(const rune::Json& value) const {
    // The index counts from 0 while the message counts from 1: at a table of six, 0 to 5 are
    // accepted and 6 is refused. A missing member, a float or a negative number is refused the
    // same way.
    const auto index = json_int64(json_member(value, "seat"));
    if (!index || *index < 0 || static_cast<uint64_t>(*index) >= seat_count())
        return base::fail(fmt::format("Choose a seat from 1 to {}.", seat_count()));
    return static_cast<size_t>(*index);
}

std::string Table::apply_action(std::string_view player, std::string_view action, const rune::Json& value,
                                bool between_hands) {
    if (!is_player_account(player) || is_banned(player)) return "You cannot manage this table.";
    if (!people.contains(std::string(player))) return "Join the table first.";
    if (!is_action(action)) return "Unknown table action.";
    if (action == "start" && player != host) return "The host starts each hand.";
    if (is_host_action(action) && player != host) return "Only the host can manage seats.";
    const auto own = seat_of(player);
    // Called only in the branches that need a seat, so the others work without a `seat` member.
    const auto target = [&] { return seat_index(value); };

    if (action == "claim_seat") {
        if (!between_hands) return std::string(between_hands_only);
        const auto seat = target();
        if (!seat) return seat.error();
        // Claiming the seat one already has changes nothing and, in particular, keeps everyone's
        // readiness.
        if (own == *seat) return "";
        if (is_human(*seat)) return "That seat belongs to another player.";
        // The old seat is given up only after the last refusal, so a failed claim never costs a
        // player their place. A computer's seat can be claimed, since just human seats are refused
        // above.
        if (own) clear_seat(*own);
        seats[*seat] = player;
        // The lookup cannot fail, because players missing from `people` were turned away at the
        // top.
        names[*seat] = people.at(std::string(player));
        cpus[*seat] = false;
        connected[*seat] = true;
        remove_observer(player);
        reset_ready();
    } else if (action == "set_ready") {
        if (!between_hands || !own) return "Take a seat before readying up.";
        const rune::Json* wanted = json_member(value, "ready");
        if (!wanted || !wanted->is_boolean()) return "Choose ready or not ready.";
        if (!connected[*own]) return "Reconnect before readying up.";
        ready[*own] = wanted->get<bool>();
    } else if (action == "become_observer") {
        if (!between_hands) return "Keep your seat until the hand ends.";
        if (own) {
            clear_seat(*own);
            reset_ready();
        }
        add_observer(player);
    } else if (action == "start") {
        if (!between_hands) return "A hand is already in progress.";
        // Checked before the empty seats are filled, so a refused start leaves them open.
        if (!all_ready()) return "Every seated player must be connected and ready.";
        fill_empty_seats_with_computers();
    } else if (action == "fill_cpus") {
        if (!between_hands) return std::string(between_hands_only);
        fill_empty_seats_with_computers();
        reset_ready();
    } else if (action == "add_cpu" || action == "remove_cpu" || action == "seat_mode") {
        const auto seat = target();
        if (!seat) return seat.error();
        if (!between_hands) return std::string(between_hands_only);
        if (action == "add_cpu") {
            if (!seats[*seat].empty()) return std::string(available_seat);
            computer_seat(*seat);
        } else if (action == "remove_cpu") {
            if (!cpus[*seat]) return std::string(available_seat);
            clear_seat(*seat);
        } else {
            const rune::Json* mode = json_member(value, "mode");
            if (!mode || (*mode != "open" && *mode != "computer")) return "Choose Computer or Open.";
            // The player is moved to the observers first, while the seat still holds their id;
            // both calls below give the seat a new state.
            if (is_human(*seat)) add_observer(seats[*seat]);
            if (*mode == "computer")
                computer_seat(*seat);
            else
                clear_seat(*seat);
        }
        reset_ready();
    } else if (action == "kick" || action == "ban") {
        const auto seat = target();
        if (!seat) return seat.error();
        if (!is_human(*seat) || seats[*seat] == host) return "Choose another human player.";
        // A copy, because the seat is cleared or handed to a computer further down.
        const std::string removed = seats[*seat];
        // The ban is recorded by player id, so it outlasts the seat: join and apply_action both
        // refuse banned players.
        if (action == "ban" && !is_banned(removed)) banned.push_back(removed);
        remove_observer(removed);
        if (between_hands) {
            clear_seat(*seat);
            reset_ready();
        } else {
            // A hand in progress keeps its seat count: a computer plays the seat out.
            computer_seat(*seat);
        }
    } else {  // replace_cpu
        const auto seat = target();
        if (!seat) return seat.error();
        // `connected` becomes false when a player leaves with the seat kept, which is what makes
        // the seat replaceable here.
        if (!is_human(*seat) || connected[*seat]) return "Only a disconnected player can be replaced during a hand.";
        add_observer(seats[*seat]);
        computer_seat(*seat);
    }
    return "";
}

}  // namespace mod_runtime::table
