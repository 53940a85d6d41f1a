/*
 * Turns parsed JSON into a rune value in small steps, using a stack of open containers instead of
 * recursion, so the work can pause between steps. `begin` finishes a plain value at once or pushes
 * an array or object. `step` starts the next member of the innermost container or closes it, and
 * `finish` hands a value to its parent, or keeps it as the result when none is open.
 */
#include "scripting/room_values.h"

#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>

#include "rune/memory.h"
#include "rune/value_helpers.h"

namespace scripting {
RoomValueBuild::RoomValueBuild(room_client::JsonValue value) { begin(std::move(value)); }

bool RoomValueBuild::run_until(std::chrono::steady_clock::time_point give_up) {
    while (!done()) {
        // The clock is read once per slice, so a call makes progress even when `give_up` has
        // already passed.
        for (std::size_t i = 0; i < kStepsPerSlice && !done(); ++i) step();
        if (std::chrono::steady_clock::now() >= give_up) break;
    }
    return done();
}

void RoomValueBuild::begin(room_client::JsonValue value) {
    std::visit(
        [&](auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                finish(rune::Value());
            } else if constexpr (std::is_same_v<T, bool>) {
                finish(rune::Value::boolean(v));
            } else if constexpr (std::is_same_v<T, uint64_t>) {
                // Only values above INT64_MAX stay unsigned; 5 becomes a signed integer.
                finish(v <= uint64_t(INT64_MAX) ? rune::Value::i64(int64_t(v)) : rune::Value::u64(v));
            } else if constexpr (std::is_same_v<T, int64_t>) {
                finish(rune::Value::i64(v));
            } else if constexpr (std::is_same_v<T, double>) {
                finish(rune::Value::f64(v));
            } else if constexpr (std::is_same_v<T, std::string>) {
                finish(rune::make_string(std::move(v)));
            } else if constexpr (std::is_same_v<T, room_client::JsonArray>) {
                Open array;
                array.items.reserve(v.size());
                array.source = std::move(v);
                open_.push_back(std::move(array));
            } else {
                Open object;
                object.fields.reserve(v.size());
                object.source = std::move(v);
                open_.push_back(std::move(object));
            }
        },
        value.value);
}

void RoomValueBuild::step() {
    // `begin` may push onto the stack and invalidate this reference, so nothing uses it after that
    // call.
    Open& top = open_.back();
    if (auto* items = std::get_if<room_client::JsonArray>(&top.source.value)) {
        if (top.next < items->size()) return begin(std::move((*items)[top.next++]));
        rune::Value array = rune::make_vec(std::move(top.items));
        // Popped before `finish`, which takes the new top as the parent.
        open_.pop_back();
        return finish(std::move(array));
    }
    auto& members = std::get<room_client::JsonObject>(top.source.value);
    if (!members.empty()) {
        auto member = members.extract(members.begin());
        // The key waits here until `finish`, since a nested value may take many steps.
        top.key = std::move(member.key());
        return begin(std::move(member.mapped()));
    }
    rune::Value object = rune::make_object(std::move(top.fields));
    // Measured once filled, as a Vec is: the members count against the memory limit.
    if (rune::memory::limited()) object.heap()->measure();
    open_.pop_back();
    finish(std::move(object));
}

void RoomValueBuild::finish(rune::Value value) {
    if (open_.empty()) {
        made_ = std::move(value);
        return;
    }
    Open& parent = open_.back();
    if (std::holds_alternative<room_client::JsonArray>(parent.source.value))
        parent.items.push_back(std::move(value));
    else
        parent.fields.emplace_back(std::move(parent.key), std::move(value));
}

}  // namespace scripting
