/*
 * Registers the `table` script module and adapts its calls to the engine. Each wrapper that
 * receives a script object puts it in an `ObjectValue`, which converts members to JSON on reading
 * and back on writing, and passes that to the function of the same name in `table`. Failed results
 * go through `answer` and become script errors, while `join` and `apply` hand their message back
 * as an ordinary string.
 */
#include "mod_runtime/table_module.h"

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "mod_runtime/native_record.h"
#include "mod_runtime/table/script_object.h"
#include "mod_runtime/table/table_functions.h"
#include "rune/json.h"
#include "rune/module.h"

namespace mod_runtime {
namespace {

using rune::Value;
// The result type of the wrappers that can raise a script error.
template <typename T>
using Answer = std::expected<T, rune::VmError>;

// A script object seen by the table functions, through the engine's JSON conversion.
class ObjectValue : public table::ScriptObject {
public:
    explicit ObjectValue(rune::ObjectRef object) : object_(std::move(object)) {}

    // The two layers mean different things: no value when the key is absent, and a failed Result
    // when the member exists but does not convert to JSON. `Table::validate` skips the first and
    // stops at the second.
    std::optional<base::Result<rune::Json>> get(std::string_view key) const override {
        std::optional<Value> value = object_.get(key);
        if (!value) return std::nullopt;
        return rune::to_json(*value);
    }

    // Stores member by member and stops at the first value that does not convert. Keys not in
    // `members` are not touched, so whatever else a mod keeps on its table object survives a
    // write.
    base::Status set(const rune::Json& members) override {
        for (const auto& [key, value] : members.items()) object_.set(key, TRY(rune::from_json(value)));
        return {};
    }

private:
    // Refers to the script's own object, which is how a `set` here changes the table in place.
    rune::ObjectRef object_;
};

// A refusal of a raising function becomes the script error carrying its message.
template <typename T>
Answer<T> answer(base::Result<T> result) {
    if (!result) return std::unexpected(rune::VmError{rune::ErrorKind::Other, std::move(result.error()), {}, {}});
    // A void Result has no value to move out, so that case needs its own branch to compile.
    if constexpr (std::is_void_v<T>) return {};
    else return std::move(*result);
}

// Two steps can fail, making the protocol object and turning its JSON into a script value, and
// `answer` makes a script error of either.
Answer<Value> protocol(std::string_view name, int64_t version) {
    auto made = answer(table::protocol(name, version));
    if (!made) return std::unexpected(std::move(made.error()));
    return answer(rune::from_json(*made));
}

// Returns a plain bool because `table::compatible` answers for every shape of value, leaving no
// error to raise.
bool compatible(rune::ObjectRef value, std::string_view name, int64_t lowest, int64_t highest) {
    return table::compatible(ObjectValue(std::move(value)), name, lowest, highest);
}

Answer<Value> new_table(int64_t seats) {
    auto made = answer(table::new_table(seats));
    if (!made) return std::unexpected(std::move(made.error()));
    return answer(rune::from_json(*made));
}

Answer<int64_t> seat_of(rune::ObjectRef table, std::string_view player) {
    // A temporary is enough for a call that only reads: it binds to the const reference and lives
    // until the call returns.
    return answer(table::seat_of(ObjectValue(std::move(table)), player));
}

Answer<bool> all_ready(rune::ObjectRef table) { return answer(table::all_ready(ObjectValue(std::move(table)))); }

Answer<void> reset_ready(rune::ObjectRef table) {
    // The calls that change the table take a non-const reference, which cannot bind to a
    // temporary, so the view needs a name.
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
    // The conversion's Result is passed on unopened, so data that does not convert comes back as
    // the returned message and not as a raised error.
    return table::apply(view, player, action, rune::to_json(data), between_hands);
}

}  // namespace

// A table is a plain object in the mod's state; the calls that change it change it in place.
base::Status install_table_module(rune::ContextBuilder& context) {
    // Each entry lists the script name, the parameter names in the order of the C++ function's
    // parameters, the help text and the function. A changed signature needs its names and help
    // changed with it.
    const NativeFn functions[] = {
        native("protocol", {"name", "version"},
               {" A protocol label `#{ id, version }` to put under `protocol` in what a mod shares; the",
                " name is not blank and the integer version is 1 or more."},
               protocol),
        native("compatible", {"value", "name", "lowest", "highest"},
               {" True when the object's `protocol` is `name` at a version from `lowest` to `highest`."}, compatible),
        native("new", {"seat_count"},
               {" A new card or board table object with 1 to 256 empty seats: `#{ host, seats, names, cpus,",
                " ready, connected, people, observers, banned }`."},
               new_table),
        native("seat_of", {"table", "player"}, {" The player's seat, counted from 0, or -1 when not seated."}, seat_of),
        native("all_ready", {"table"}, {" True when every seated human player is connected and ready."}, all_ready),
        native("reset_ready", {"table"},
               {" Marks every human seat not ready (computer seats stay ready), in place. Returns ()."}, reset_ready),
        native("join", {"table", "player", "name", "host", "take_seat"},
               {" Lets the player in under `name`: seated in a free seat when `take_seat` is true, else an",
                " observer; a non-empty `host` id becomes the host. \"\" when accepted (the table changes in",
                " place), or the message why not."},
               join),
        native("leave", {"table", "player", "free_seat"},
               {" Marks the player's seat away and not ready (`free_seat` true empties it) and stops them",
                " observing, in place. Returns ()."},
               leave),
        native("apply", {"table", "player", "action", "data", "between_hands"},
               {" Applies a seat action for the player (\"claim_seat\", \"set_ready\", the host's",
                " \"kick\", ...) with its `data`: \"\" when accepted (the table changes in place), or the",
                " message why not."},
               apply),
    };
    rune::Module module("table");
    // A failure to add the functions returns before the module is installed, so the context does
    // not receive a partly filled one.
    TRY_VOID(add_functions(module, functions));
    return context.install(std::move(module));
}

}  // namespace mod_runtime
