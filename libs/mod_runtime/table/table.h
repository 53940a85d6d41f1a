#pragma once
// One multiplayer game table: host, seats with their occupants' names, computer flags,
// readiness and connection, the people who joined, observers and bans. It lives in a mod's
// state as a plain script object with nine keys; every table function reads it into this
// record, checks it, works on it and writes accepted changes back into the same object.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "mod_runtime/table/script_object.h"
#include "rune/json.h"

namespace mod_runtime::table {

// The keys of the script form, in declaration order (lookup, writing and absence tests).
inline constexpr std::array<std::string_view, 9> table_fields = {
    "host", "seats", "names", "cpus", "ready", "connected", "people", "observers", "banned"};

inline constexpr size_t max_table_seats = 256;

struct Table {
    std::string host;                 // "" while nobody hosts
    std::vector<std::string> seats;   // occupant ids, "" for an empty seat
    std::vector<std::string> names;   // display names, "" for an empty seat
    std::vector<bool> cpus;
    std::vector<bool> ready;
    std::vector<bool> connected;
    std::map<std::string, std::string> people;  // id -> display name of everyone who joined
    std::vector<std::string> observers;
    std::vector<std::string> banned;

    static Table with_seats(size_t count);
    // Reads the fields of a script object: conversion failures first, then kind mismatches,
    // then missing fields, then the seat list lengths.
    static base::Result<Table> validate(const ScriptObject& object);
    static base::Result<Table> from_value(const rune::Json& fields);
    // A JSON object of the nine fields in declaration order.
    rune::Json serialize() const;
    base::Status to_value(ScriptObject& object) const;

    size_t seat_count() const { return seats.size(); }
    // The first seat holding `player`; never an empty seat.
    std::optional<size_t> seat_of(std::string_view player) const;
    bool is_human(size_t seat) const { return !seats[seat].empty() && !cpus[seat]; }
    bool is_banned(std::string_view player) const;

    void clear_seat(size_t seat);
    void computer_seat(size_t seat);
    void fill_empty_seats_with_computers();
    void add_observer(std::string_view player);
    void remove_observer(std::string_view player);
    void reset_ready() { ready = cpus; }
    // Every seated human is connected and ready.
    bool all_ready() const;

    // Joining, leaving and actions; an empty text when accepted, else the refusal.
    std::string join(std::string_view player, std::string_view name, std::string_view host_id, bool take_seat);
    void leave(std::string_view player, bool free_seat);
    std::string apply_action(std::string_view player, std::string_view action, const rune::Json& value,
                             bool between_hands);
    // The `seat` of an action's value, counted from 0.
    base::Result<size_t> seat_index(const rune::Json& value) const;

    bool operator==(const Table&) const = default;
};

// A player account id: not empty, not a computer's "cpu:" id.
bool is_player_account(std::string_view id);

}  // namespace mod_runtime::table
