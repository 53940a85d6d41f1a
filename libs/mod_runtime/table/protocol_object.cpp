#include "base/text.h"
#include "mod_runtime/table/table_functions.h"

namespace mod_runtime::table {

namespace {
constexpr size_t max_protocol_name_bytes = 128;
}

base::Result<JsonObject> protocol(std::string_view name, int64_t version) {
    if (base::trim_unicode(name).empty() || name.size() > max_protocol_name_bytes || version < 1)
        return base::fail("protocol needs a name and a positive version");
    return JsonObject{{"id", std::string(name)}, {"version", version}};
}

bool compatible(const ScriptObject& value, std::string_view name, int64_t lowest, int64_t highest) {
    if (lowest < 1 || highest < lowest) return false;
    const auto converted = value.get("protocol");
    if (!converted || !*converted) return false;
    const auto* object = (*converted)->as<JsonObject>();
    if (!object) return false;
    const JsonValue* id = find_member(*object, "id");
    const auto* id_text = id ? id->as<std::string>() : nullptr;
    if (!id_text || *id_text != name) return false;
    const JsonValue* version = find_member(*object, "version");
    const auto number = version ? version->as_int64() : std::nullopt;
    return number && *number >= lowest && *number <= highest;
}

}  // namespace mod_runtime::table
