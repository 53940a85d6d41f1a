#pragma once
// What the assistant's lookups read in a server's answer: kept apart from the requests, since
// the answers come from outside.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ai {

// Text that parses as JSON, or nothing; invalid UTF-8 is no text.
std::optional<nlohmann::json> parse_json(std::string_view body);

// A JSON number at "data"."member"; integers become floating point.
std::optional<double> data_number(const nlohmann::json& answer, const char* member);

// The "id" texts of the entries of a model listing's "data" array, in order; entries that are
// not objects or whose id is no text are skipped, and a body that is no listing lists none.
std::vector<std::string> model_ids(std::string_view body);

}  // namespace ai
