#pragma once
// The functions of the `table` script module, over script objects seen through
// `ScriptObject`. The engine's registration converts the arguments and turns a failed
// Result into a raised script error; `join` and `apply` return their refusal instead.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "mod_runtime/table/script_object.h"
#include "rune/json.h"

namespace mod_runtime::table {

// A protocol object {id, version}; fails with "protocol needs a name and a positive version".
base::Result<rune::Json> protocol(std::string_view name, int64_t version);
// Whether `value` carries under `protocol` a protocol object named `name` with a version
// from `lowest` to `highest`. Every shape of value gives an answer.
bool compatible(const ScriptObject& value, std::string_view name, int64_t lowest, int64_t highest);

// A fresh table of `seat_count` empty seats; fails with "table needs 1–256 seats".
base::Result<rune::Json> new_table(int64_t seat_count);
// The player's seat counted from 0, or -1.
base::Result<int64_t> seat_of(const ScriptObject& table, std::string_view player);
base::Result<bool> all_ready(const ScriptObject& table);
base::Status reset_ready(ScriptObject& table);
std::string join(ScriptObject& table, std::string_view player, std::string_view name, std::string_view host,
                 bool take_seat);
base::Status leave(ScriptObject& table, std::string_view player, bool free_seat);
// `value` is the JSON form of the action's data, or the conversion's message.
std::string apply(ScriptObject& table, std::string_view player, std::string_view action,
                  const base::Result<rune::Json>& value, bool between_hands);

}  // namespace mod_runtime::table
