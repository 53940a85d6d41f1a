#pragma once
// What the `table` functions need of a script object: its values under given keys in JSON
// form, and replacing values under keys. The script engine's objects implement it, so the
// table logic does not depend on the engine's value representation.
#include <optional>
#include <string_view>

#include "base/result.h"
#include "rune/json.h"

namespace mod_runtime::table {

class ScriptObject {
public:
    virtual ~ScriptObject() = default;
    // The JSON form of the value under `key`: nothing when the key is absent, the
    // conversion's message when the value has no JSON form.
    virtual std::optional<base::Result<rune::Json>> get(std::string_view key) const = 0;
    // Stores each member of the JSON object as a new script value under its key, replacing
    // what the key held and leaving every other key alone.
    virtual base::Status set(const rune::Json& members) = 0;
};

}  // namespace mod_runtime::table
