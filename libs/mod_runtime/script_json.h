#pragma once
// Script values to JSON values and back, as the table functions exchange them.
#include "base/result.h"
#include "mod_runtime/json_value.h"
#include "mod_runtime/table/script_object.h"
#include "rune/objects.h"
#include "rune/value.h"

namespace mod_runtime {

// Fails for values without a JSON form, and for a value that contains itself (which would
// otherwise be followed without end).
base::Result<JsonValue> script_to_json(const rune::Value& value);
rune::Value json_to_script(const JsonValue& value);

// A script object seen by the table functions.
class ObjectValue : public ScriptObject {
public:
    explicit ObjectValue(rune::ObjectObj& object) : object_(object) {}
    std::optional<base::Result<JsonValue>> get(std::string_view key) const override;
    base::Status set(const JsonObject& members) override;

private:
    rune::ObjectObj& object_;
};

}  // namespace mod_runtime
