/*
 * Builds the protocol object a script publishes and checks another object's `protocol` value
 * against an accepted range.
 */
#include "base/text.h"
#include "mod_runtime/table/json_members.h"
#include "mod_runtime/table/table_functions.h"

namespace mod_runtime::table {

namespace {
constexpr size_t max_protocol_name_bytes = 128;
}

base::Result<rune::Json> protocol(std::string_view name, int64_t version) {
    // Trimming serves only to refuse blank names; the name is stored as given, and its limit
    // counts bytes, not characters.
    if (base::trim_unicode(name).empty() || name.size() > max_protocol_name_bytes || version < 1)
        return base::fail("protocol needs a name and a positive version");
    rune::Json out = rune::Json::object();
    out["id"] = name;
    out["version"] = version;
    return out;
}

bool compatible(const ScriptObject& value, std::string_view name, int64_t lowest, int64_t highest) {
    if (lowest < 1 || highest < lowest) return false;
    const auto converted = value.get("protocol");
    // Tests for a missing key first, then for a value without a JSON form.
    if (!converted || !*converted) return false;
    const rune::Json* id = json_member(**converted, "id");
    if (!id || !id->is_string() || id->get_ref<const std::string&>() != name) return false;
    const auto number = json_int64(json_member(**converted, "version"));
    // Both ends are included: with a range of 2 to 4, version 4 is accepted and 5 is not.
    return number && *number >= lowest && *number <= highest;
}

}  // namespace mod_runtime::table
