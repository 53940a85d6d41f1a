/*
 * Reads JSON answers defensively: text is parsed once without exceptions, and the shape is checked
 * before a value is taken, so unexpected answers yield nothing or an empty list.
 */
#include "ai/lookup_answers.h"

#include "base/text.h"

namespace ai {

std::optional<nlohmann::json> parse_json(std::string_view body) {
    if (!base::is_valid_utf8(body)) return std::nullopt;
    // The false argument turns parse errors into a discarded value instead of an exception.
    nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::optional<double> data_number(const nlohmann::json& answer, const char* member) {
    if (!answer.is_object()) return std::nullopt;
    const auto data = answer.find("data");
    if (data == answer.end() || !data->is_object()) return std::nullopt;
    // For "limit_remaining", {"data":{"limit_remaining":5}} gives 5.0, while null or "5" gives
    // nothing.
    const auto value = data->find(member);
    if (value == data->end() || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

std::vector<std::string> model_ids(std::string_view body) {
    std::vector<std::string> ids;
    if (auto answer = parse_json(body); answer && answer->is_object())
        if (auto data = answer->find("data"); data != answer->end() && data->is_array())
            for (const nlohmann::json& entry : *data)
                if (entry.is_object())
                    if (auto id = entry.find("id"); id != entry.end() && id->is_string()) ids.push_back(id->get<std::string>());
    return ids;
}

}  // namespace ai
