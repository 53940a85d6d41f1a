#include "mod_runtime/table_module.h"

#include "mod_runtime/table/script_object.h"
#include "mod_runtime/table/table_functions.h"
#include "rune/json.h"
#include "rune/objects.h"
#include "rune/stdlib/args.h"

namespace mod_runtime {
namespace {

using rune::Value;
using rune::Vm;
namespace args = rune::stdlib;

// A script object seen by the table functions, through the engine's JSON conversion.
class ObjectValue : public ScriptObject {
public:
    explicit ObjectValue(rune::ObjectObj& object) : object_(object) {}

    std::optional<base::Result<rune::Json>> get(std::string_view key) const override {
        const int64_t index = object_.map.find(key);
        if (index < 0) return std::nullopt;
        return rune::to_json(object_.map.entries()[static_cast<size_t>(index)].second);
    }

    base::Status set(const rune::Json& members) override {
        for (const auto& [key, value] : members.items()) object_.map.insert(key, rune::from_json(value));
        return {};
    }

private:
    rune::ObjectObj& object_;
};

// A refusal of a raising function becomes the script error carrying its message.
bool raise(Vm& vm, std::string message) {
    return vm.fail(rune::VmError{rune::ErrorKind::Other, std::move(message), {}, {}});
}

template <typename T>
bool answer(Vm& vm, const base::Result<T>& result, Value (*make)(T), Value& out) {
    if (!result) return raise(vm, result.error());
    out = make(*result);
    return true;
}

bool string_arg(Vm& vm, Value* a, uint32_t k, std::string_view& out) {
    rune::StringObj* text = nullptr;
    if (!args::arg_string(vm, a, k, text)) return false;
    out = text->s;
    return true;
}

bool protocol(Vm& vm, Value* a, uint32_t, Value& out) {
    std::string_view name;
    int64_t version = 0;
    if (!string_arg(vm, a, 0, name) || !args::arg_i64(vm, a, 1, version)) return false;
    const auto made = table::protocol(name, version);
    if (!made) return raise(vm, made.error());
    out = rune::from_json(*made);
    return true;
}

bool compatible(Vm& vm, Value* a, uint32_t, Value& out) {
    rune::ObjectObj* value = nullptr;
    std::string_view name;
    int64_t lowest = 0, highest = 0;
    if (!args::arg_object(vm, a, 0, value) || !string_arg(vm, a, 1, name) || !args::arg_i64(vm, a, 2, lowest) ||
        !args::arg_i64(vm, a, 3, highest))
        return false;
    out = Value::boolean(table::compatible(ObjectValue(*value), name, lowest, highest));
    return true;
}

bool new_table(Vm& vm, Value* a, uint32_t, Value& out) {
    int64_t seats = 0;
    if (!args::arg_i64(vm, a, 0, seats)) return false;
    const auto made = table::new_table(seats);
    if (!made) return raise(vm, made.error());
    out = rune::from_json(*made);
    return true;
}

bool seat_of(Vm& vm, Value* a, uint32_t, Value& out) {
    rune::ObjectObj* object = nullptr;
    std::string_view player;
    if (!args::arg_object(vm, a, 0, object) || !string_arg(vm, a, 1, player)) return false;
    return answer<int64_t>(vm, table::seat_of(ObjectValue(*object), player), Value::i64, out);
}

bool all_ready(Vm& vm, Value* a, uint32_t, Value& out) {
    rune::ObjectObj* object = nullptr;
    if (!args::arg_object(vm, a, 0, object)) return false;
    return answer<bool>(vm, table::all_ready(ObjectValue(*object)), Value::boolean, out);
}

bool reset_ready(Vm& vm, Value* a, uint32_t, Value& out) {
    rune::ObjectObj* object = nullptr;
    if (!args::arg_object(vm, a, 0, object)) return false;
    ObjectValue view(*object);
    if (auto done = table::reset_ready(view); !done) return raise(vm, done.error());
    out = Value::unit();
    return true;
}

bool join(Vm& vm, Value* a, uint32_t, Value& out) {
    rune::ObjectObj* object = nullptr;
    std::string_view player, name, host;
    bool take_seat = false;
    if (!args::arg_object(vm, a, 0, object) || !string_arg(vm, a, 1, player) || !string_arg(vm, a, 2, name) ||
        !string_arg(vm, a, 3, host) || !args::arg_bool(vm, a, 4, take_seat))
        return false;
    // The views point into argument strings, which the call keeps alive.
    ObjectValue view(*object);
    out = rune::make_string(table::join(view, player, name, host, take_seat));
    return true;
}

bool leave(Vm& vm, Value* a, uint32_t, Value& out) {
    rune::ObjectObj* object = nullptr;
    std::string_view player;
    bool free_seat = false;
    if (!args::arg_object(vm, a, 0, object) || !string_arg(vm, a, 1, player) || !args::arg_bool(vm, a, 2, free_seat))
        return false;
    ObjectValue view(*object);
    if (auto done = table::leave(view, player, free_seat); !done) return raise(vm, done.error());
    out = Value::unit();
    return true;
}

bool apply(Vm& vm, Value* a, uint32_t, Value& out) {
    rune::ObjectObj* object = nullptr;
    std::string_view player, action;
    bool between_hands = false;
    if (!args::arg_object(vm, a, 0, object) || !string_arg(vm, a, 1, player) || !string_arg(vm, a, 2, action) ||
        !args::arg_bool(vm, a, 4, between_hands))
        return false;
    ObjectValue view(*object);
    out = rune::make_string(table::apply(view, player, action, rune::to_json(a[3]), between_hands));
    return true;
}

}  // namespace

void install_table_module(rune::ContextBuilder& context) {
    context.module("table")
        .function("protocol", 2, protocol)
        .function("compatible", 4, compatible)
        .function("new", 1, new_table)
        .function("seat_of", 2, seat_of)
        .function("all_ready", 1, all_ready)
        .function("reset_ready", 1, reset_ready)
        .function("join", 5, join)
        .function("leave", 3, leave)
        .function("apply", 5, apply);
}

}  // namespace mod_runtime
