#include "mod_runtime/table_module.h"

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "mod_runtime/table/script_object.h"
#include "mod_runtime/table/table_functions.h"
#include "rune/json.h"
#include "rune/module.h"

namespace mod_runtime {
namespace {

using rune::Value;
template <typename T>
using Answer = std::expected<T, rune::VmError>;

// A script object seen by the table functions, through the engine's JSON conversion.
class ObjectValue : public ScriptObject {
public:
    explicit ObjectValue(rune::ObjectRef object) : object_(std::move(object)) {}

    std::optional<base::Result<rune::Json>> get(std::string_view key) const override {
        std::optional<Value> value = object_.get(key);
        if (!value) return std::nullopt;
        return rune::to_json(*value);
    }

    base::Status set(const rune::Json& members) override {
        for (const auto& [key, value] : members.items()) object_.set(key, TRY(rune::from_json(value)));
        return {};
    }

private:
    rune::ObjectRef object_;
};

// A refusal of a raising function becomes the script error carrying its message.
template <typename T>
Answer<T> answer(base::Result<T> result) {
    if (!result) return std::unexpected(rune::VmError{rune::ErrorKind::Other, std::move(result.error()), {}, {}});
    if constexpr (std::is_void_v<T>) return {};
    else return std::move(*result);
}

Answer<Value> protocol(std::string_view name, int64_t version) {
    auto made = answer(table::protocol(name, version));
    if (!made) return std::unexpected(std::move(made.error()));
    return answer(rune::from_json(*made));
}

bool compatible(rune::ObjectRef value, std::string_view name, int64_t lowest, int64_t highest) {
    return table::compatible(ObjectValue(std::move(value)), name, lowest, highest);
}

Answer<Value> new_table(int64_t seats) {
    auto made = answer(table::new_table(seats));
    if (!made) return std::unexpected(std::move(made.error()));
    return answer(rune::from_json(*made));
}

Answer<int64_t> seat_of(rune::ObjectRef table, std::string_view player) {
    return answer(table::seat_of(ObjectValue(std::move(table)), player));
}

Answer<bool> all_ready(rune::ObjectRef table) { return answer(table::all_ready(ObjectValue(std::move(table)))); }

Answer<void> reset_ready(rune::ObjectRef table) {
    ObjectValue view(std::move(table));
    return answer(table::reset_ready(view));
}

// The views point into argument strings, which the call keeps alive.
std::string join(rune::ObjectRef table, std::string_view player, std::string_view name, std::string_view host,
                 bool take_seat) {
    ObjectValue view(std::move(table));
    return table::join(view, player, name, host, take_seat);
}

Answer<void> leave(rune::ObjectRef table, std::string_view player, bool free_seat) {
    ObjectValue view(std::move(table));
    return answer(table::leave(view, player, free_seat));
}

std::string apply(rune::ObjectRef table, std::string_view player, std::string_view action, const Value& data,
                  bool between_hands) {
    ObjectValue view(std::move(table));
    return table::apply(view, player, action, rune::to_json(data), between_hands);
}

}  // namespace

base::Status install_table_module(rune::ContextBuilder& context) {
    rune::Module module("table");
    module.function("protocol", protocol);
    module.function("compatible", compatible);
    module.function("new", new_table);
    module.function("seat_of", seat_of);
    module.function("all_ready", all_ready);
    module.function("reset_ready", reset_ready);
    module.function("join", join);
    module.function("leave", leave);
    module.function("apply", apply);
    return context.install(std::move(module));
}

}  // namespace mod_runtime
