#pragma once
// Which language-model service, model, base URL, key and sampling settings the assistant uses,
// decided afresh at every call from the MORVIC_AI_* variables, ai.txt, the stored keys and the
// built-in table of ten services. Nothing is cached: a changed file counts at the next call.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ai {

struct AiConfig {
    std::string provider;  // a table id, "custom", or whatever the user configured (lower-cased)
    std::string model;     // as sent to the service; may be empty
    std::string url;       // base URL without trailing "/"; may be empty
    std::optional<std::string> key;
    double temperature = 0.2;
    std::optional<std::int64_t> max_tokens;
    bool anthropic_style = false;  // the messages wire style rather than chat completions
};

struct AiProvider {
    std::string_view id;
    std::string_view base_url;
};

// The ten known services, in the order the settings panel offers them.
std::span<const AiProvider> provider_table();
// The row whose id is exactly `id`, or none ("custom" has no row).
const AiProvider* find_provider(std::string_view id);
// OpenRouter's API base, the default of its row.
std::string_view openrouter_base_url();

// Never fails; may upgrade ai.txt and move old keys into the secret store on the way.
AiConfig resolve_config(const std::filesystem::path& saves);

// The settings-file number rules: a decimal float (optional sign, decimal or exponent form,
// inf, infinity and nan in any case, no spaces); and that float truncated to an integer,
// saturating, NaN giving 0.
std::optional<double> parse_setting_float(std::string_view text);
std::optional<std::int64_t> parse_setting_integer(std::string_view text);

}  // namespace ai
