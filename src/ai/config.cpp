/*
 * Settles one AiConfig per call by layering sources: a MORVIC_AI_* variable, where one is read,
 * wins over the matching setting, which wins over the provider table or a default. resolve_config
 * fixes the provider early, because the default base URL, the stored key and the wire style all
 * depend on it. The number parsers serve its temperature and token limit and give nothing for
 * malformed text.
 */
#include "ai/config.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "ai/settings.h"
#include "base/unicode.h"
#include "sys/process.h"

namespace ai {
namespace {

// openrouter_base_url reads row 0, so OpenRouter must stay first. Ids are lower case because
// find_provider compares exactly.
constexpr std::array<AiProvider, 10> kProviders = {{
    {"openrouter", "https://openrouter.ai/api/v1"},
    {"anthropic", "https://api.anthropic.com/v1"},
    {"openai", "https://api.openai.com/v1"},
    {"gemini", "https://generativelanguage.googleapis.com/v1beta/openai"},
    {"mistral", "https://api.mistral.ai/v1"},
    {"groq", "https://api.groq.com/openai/v1"},
    {"deepseek", "https://api.deepseek.com/v1"},
    {"xai", "https://api.x.ai/v1"},
    {"ollama", "http://localhost:11434/v1"},
    {"lmstudio", "http://localhost:1234/v1"},
}};

constexpr std::string_view kAnthropicHost = "api.anthropic.com";

// A MORVIC_AI_* variable counts only when set, valid UTF-8 and not empty; it is not trimmed.
std::optional<std::string> counting_variable(const char* name) {
    auto value = sys::environment_variable(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

// Setting bit 0x20 folds ASCII capitals, so "INF" matches "inf"; `word` itself must be given in
// lower case.
bool is_word(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if ((text[i] | 0x20) != word[i]) return false;
    return true;
}

// A number too large or too small for a double: infinity, or zero when the exponent is
// negative or the digits are all zeros before the point.
double out_of_range(std::string_view digits, bool negative) {
    // from_chars leaves its value untouched when out of range, so the text decides: "1e400" has no
    // "-" after the "e" and gives infinity, "1e-400" gives zero.
    const size_t e = digits.find_first_of("eE");
    bool tiny = false;
    if (e != std::string_view::npos) tiny = e + 1 < digits.size() && digits[e + 1] == '-';
    else tiny = digits.find_first_not_of("0.") == std::string_view::npos || digits.starts_with("0.") || digits.starts_with(".");
    const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    return negative ? -magnitude : magnitude;
}

}  // namespace

std::span<const AiProvider> provider_table() { return kProviders; }

// The pointer leads into the constant table, so it stays valid for the whole run.
const AiProvider* find_provider(std::string_view id) {
    for (const AiProvider& row : kProviders)
        if (row.id == id) return &row;
    return nullptr;
}

std::string_view openrouter_base_url() { return kProviders[0].base_url; }

// float -> [+|-] (digits [. digits] | . digits) [(e|E) [+|-] digits] | inf | infinity | nan
std::optional<double> parse_setting_float(std::string_view text) {
    bool negative = false;
    std::string_view rest = text;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    // The words must be tried before the character filter below, which would reject their letters.
    if (is_word(rest, "inf") || is_word(rest, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (is_word(rest, "nan")) return negative ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
    // from_chars alone would also take words and hex forms; only digits, ".", "e" and signs pass.
    if (rest.empty() || rest.find_first_not_of("0123456789.eE+-") != std::string_view::npos) return std::nullopt;
    // The sign is already taken off, and from_chars would accept another "-", so "--5" has to be
    // refused here.
    if (rest[0] == '+' || rest[0] == '-') return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // Rejects text that is only partly a number: "1.5.2" stops at the second point and "1e" at the
    // "e".
    if (end != rest.data() + rest.size()) return std::nullopt;
    if (error == std::errc::result_out_of_range) return out_of_range(rest, negative);
    if (error != std::errc{}) return std::nullopt;
    return negative ? -value : value;
}

std::optional<std::int64_t> parse_setting_integer(std::string_view text) {
    const auto value = parse_setting_float(text);
    if (!value) return std::nullopt;
    // NaN fails both comparisons below and would reach the integer cast, which is undefined for
    // it.
    if (std::isnan(*value)) return 0;
    // 2^63 is exact as a double; anything at or beyond it saturates.
    constexpr double kLimit = 9223372036854775808.0;
    if (*value >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (*value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
    // Truncates toward zero: "2.9" gives 2 and "-2.9" gives -2.
    return std::int64_t(std::trunc(*value));
}

AiConfig resolve_config(const std::filesystem::path& saves) {
    // Runs before the settings are loaded, so the pairs below come from the normalized file.
    settings::normalize_models(saves);
    const settings::SettingPairs pairs = settings::load_ai_settings(saves);
    AiConfig config;

    const std::string model_text = counting_variable("MORVIC_AI_MODEL").value_or(settings::setting(pairs, "model").value_or(""));
    std::optional<std::string> user_url = counting_variable("MORVIC_AI_URL");
    if (!user_url) user_url = settings::setting(pairs, "url");

    // A model text that splits into provider and model settles both; MORVIC_AI_PROVIDER and the
    // "provider" setting are then not consulted.
    if (auto combined = settings::split_model_choice(model_text)) {
        config.provider = std::move(combined->first);
        config.model = std::move(combined->second);
    } else {
        config.model = model_text;
        std::optional<std::string> provider = counting_variable("MORVIC_AI_PROVIDER");
        if (!provider) provider = settings::setting(pairs, "provider");
        if (provider) config.provider = base::lower_case(*provider);
        else config.provider = user_url ? "custom" : "ollama";
    }

    // "custom" and unknown providers have no row, so without a user URL theirs stays empty.
    // Trailing slashes go because paths are joined with their own "/".
    if (user_url) config.url = *user_url;
    else if (const AiProvider* row = find_provider(config.provider)) config.url = row->base_url;
    while (config.url.ends_with('/')) config.url.pop_back();

    // Migration comes before load_keys, so a key that has just been moved can be found in this
    // same call.
    if (settings::setting(pairs, "key")) settings::migrate_key(saves);
    config.key = counting_variable("MORVIC_AI_KEY");
    if (!config.key) config.key = settings::load_keys(saves, config.provider);

    // The host test also gives a "custom" provider the messages style when its URL points at
    // Anthropic's API.
    config.anthropic_style = config.provider == "anthropic" || config.url.find(kAnthropicHost) != std::string::npos;
    if (auto text = settings::setting(pairs, "temperature"))
        config.temperature = parse_setting_float(*text).value_or(0.2);
    // Unparsable text leaves no limit, while "1e3" gives 1000.
    if (auto text = settings::setting(pairs, "max_tokens")) config.max_tokens = parse_setting_integer(*text);
    return config;
}

}  // namespace ai
