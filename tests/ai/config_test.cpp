// Resolving the assistant's configuration: each case is an ai.txt, the MORVIC_AI_* variables
// and the expected service, model, URL, key and sampling settings.
#include "ai/config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ai/settings.h"
#include "ai_env.h"
#include "sys/secrets.h"

namespace {

// Each row of the table is turned into an environment and, where it has text, an ai.txt. One call
// of resolve_config then gives the settings that are compared field by field. The second test
// looks at what resolving does besides returning a value: it rewrites ai.txt and moves keys out of
// plain files into the secret store, so its steps build on each other and must stay in order. The
// last test calls the two number parsers directly, without files or variables.
struct Case {
    std::string name;
    std::string file;  // ai.txt; empty: no file
    std::map<std::string, std::string> variables;
    std::string provider, model, url;
    std::optional<std::string> key = std::nullopt;
    bool anthropic = false;
    double temperature = 0.2;
    std::optional<std::int64_t> max_tokens = std::nullopt;
};

}  // namespace

TEST(AiConfig, ResolvesFromTheEnvironmentTheFileAndTheTable) {
    // The text before a model's first colon counts as a provider only if it is a known one:
    // "ollama:qwen2.5-coder:7b" splits into ollama and "qwen2.5-coder:7b", while "llama3:8b" stays
    // whole and takes its provider from the variable. A provider is lowercased but not trimmed, so
    // " groq " matches no table entry and gets an empty URL.
    const std::vector<Case> cases = {
        {"nothing", "", {}, "ollama", "", "http://localhost:11434/v1"},
        {"only a URL", "url = http://box:8080/v1\n", {}, "custom", "", "http://box:8080/v1"},
        {"URL with slashes", "url = http://box/v1///\n", {}, "custom", "", "http://box/v1"},
        {"URL ending otherwise", "url = http://box/v1/x\n", {}, "custom", "", "http://box/v1/x"},
        {"empty URL wins over the table", "model = openai:m\nurl =\n", {}, "openai", "m", ""},
        {"combined with a colon in the model", "model = ollama:qwen2.5-coder:7b\n", {}, "ollama", "qwen2.5-coder:7b",
         "http://localhost:11434/v1"},
        {"a size tag is no provider", "model = llama3:8b\n", {{"MORVIC_AI_PROVIDER", "lmstudio"}}, "lmstudio", "llama3:8b",
         "http://localhost:1234/v1"},
        {"provider in capitals", "model = m\n", {{"MORVIC_AI_PROVIDER", "GROQ"}}, "groq", "m", "https://api.groq.com/openai/v1"},
        {"provider with spaces", "model = m\n", {{"MORVIC_AI_PROVIDER", " groq "}}, " groq ", "m", ""},
        {"Unicode lower case", "model = m\nprovider = \u00c9LAN\n", {}, "\u00e9lan", "m", ""},
        {"empty model variable", "model = anthropic:claude\n", {{"MORVIC_AI_MODEL", ""}}, "anthropic", "claude",
         "https://api.anthropic.com/v1", std::nullopt, true},
        {"model variable wins", "model = anthropic:claude\n", {{"MORVIC_AI_MODEL", "xai:grok"}, {"MORVIC_AI_PROVIDER", "openai"}},
         "xai", "grok", "https://api.x.ai/v1"},
        {"URL variable wins", "model = gemini:g\nurl = http://file\n", {{"MORVIC_AI_URL", "http://env/"}}, "gemini", "g", "http://env"},
        {"Anthropic host in a URL", "model = openrouter:m\nurl = https://api.anthropic.com/v1\n", {}, "openrouter", "m",
         "https://api.anthropic.com/v1", std::nullopt, true},
        {"key variable", "model = openai:m\n", {{"MORVIC_AI_KEY", "sk-env"}}, "openai", "m", "https://api.openai.com/v1", "sk-env"},
        {"two model lines", "model = openai:a\nmodel = mistral:b\n", {}, "mistral", "b", "https://api.mistral.ai/v1"},
        {"numbers", "model = deepseek:d\ntemperature = 0.7\nmax_tokens = 1e3\n", {}, "deepseek", "d", "https://api.deepseek.com/v1",
         std::nullopt, false, 0.7, 1000},
        {"bad temperature", "temperature = warm\nmax_tokens = 2.9\n", {}, "ollama", "", "http://localhost:11434/v1", std::nullopt,
         false, 0.2, 2},
        {"negative tokens", "temperature = -1E1\nmax_tokens = -5\n", {}, "ollama", "", "http://localhost:11434/v1", std::nullopt,
         false, -10, -5},
        {"tokens that do not parse", "max_tokens = lots\n", {}, "ollama", "", "http://localhost:11434/v1"},
        {"unknown provider", "provider = elsewhere\nmodel = m\n", {}, "elsewhere", "m", ""},
        {"custom needs its URL", "model = custom:m\n", {}, "custom", "m", ""},
    };
    for (const Case& c : cases) {
        // Built inside the loop, so each case's environment ends before the next one begins.
        AiEnvironment env(c.variables);
        // An empty string means that no file is written, so a row can't stand for an ai.txt that
        // exists but is empty.
        if (!c.file.empty()) env.saves_folder().write("ai.txt", c.file);
        const ai::AiConfig config = ai::resolve_config(env.saves());
        EXPECT_EQ(config.provider, c.provider) << c.name;
        EXPECT_EQ(config.model, c.model) << c.name;
        EXPECT_EQ(config.url, c.url) << c.name;
        // No key and an empty key are different results: nullopt does not equal "".
        EXPECT_EQ(config.key, c.key) << c.name;
        EXPECT_EQ(config.anthropic_style, c.anthropic) << c.name;
        EXPECT_DOUBLE_EQ(config.temperature, c.temperature) << c.name;
        EXPECT_EQ(config.max_tokens, c.max_tokens) << c.name;
    }
}

TEST(AiConfig, TheStoredKeyOfTheProviderIsUsedAndAnOldFileUpgraded) {
    AiEnvironment env;
    // Stored before resolving, so that the key in the old file has something to replace.
    ASSERT_TRUE(sys::secrets::set("ai-key:openai", "sk-stored"));
    env.saves_folder().write("ai.txt", "provider = OpenAI\nmodel = gpt\nkey = sk-old\n");
    env.saves_folder().write("keys.txt", "groq = g\n");
    // This call also writes: the three old lines become one provider:model entry plus the models
    // list, and the key line disappears from ai.txt.
    const ai::AiConfig config = ai::resolve_config(env.saves());
    EXPECT_EQ(config.provider, "openai");
    EXPECT_EQ(config.model, "gpt");
    EXPECT_EQ(config.key, "sk-old") << "the old single key replaced the stored one";
    EXPECT_EQ(env.saves_folder().read("ai.txt"), "model = openai:gpt\nmodels = openai:gpt\n");
    // The groq key stays where it is, because this call resolved openai.
    EXPECT_EQ(env.saves_folder().read("keys.txt"), "groq = g\n");

    // With groq as the provider, the next resolve takes its key from keys.txt and moves it to the
    // secret store.
    env.saves_folder().write("ai.txt", "model = groq:llama\n");
    EXPECT_EQ(ai::resolve_config(env.saves()).key, "g");
    // The emptied file is kept and holds a single newline.
    EXPECT_EQ(env.saves_folder().read("keys.txt"), "\n");
    EXPECT_EQ(sys::secrets::get("ai-key:groq"), "g");
}

TEST(AiConfig, SettingNumbersFollowTheDecimalFloatRules) {
    using ai::parse_setting_float;
    const double inf = std::numeric_limits<double>::infinity();
    struct Number {
        const char* text;
        std::optional<double> value;
    };
    // The whole text has to be a number, so a space at either end or an unfinished exponent gives
    // nullopt. Numbers too large for a double become infinite and 1e-400 becomes 0; neither is
    // rejected.
    for (const Number& n : std::vector<Number>{{"1", 1}, {"+2.5", 2.5}, {"-.5", -0.5}, {"5.", 5}, {"1e3", 1000}, {"1E-2", 0.01},
                                               {"inf", inf}, {"-Infinity", -inf}, {"1e400", inf}, {"-1e400", -inf},
                                               {"1e-400", 0}, {"", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt},
                                               {"0x10", std::nullopt}, {"1e", std::nullopt}, {"++1", std::nullopt},
                                               {"+-1", std::nullopt}, {"nan(1)", std::nullopt}, {"infinit", std::nullopt},
                                               {".", std::nullopt}, {"1,5", std::nullopt}})
        EXPECT_EQ(parse_setting_float(n.text), n.value) << n.text;
    // Checked apart from the table because NaN is not equal to itself, so EXPECT_EQ would fail on
    // it.
    EXPECT_TRUE(std::isnan(*parse_setting_float("NaN")));

    using ai::parse_setting_integer;
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max(), kMin = std::numeric_limits<std::int64_t>::min();
    // An integer setting is read as a float first, so values with no integer counterpart need a
    // rule: NaN gives 0, and anything out of range stops at the nearest limit, as 1e30 does at
    // kMax, about 9.2e18.
    EXPECT_EQ(parse_setting_integer("nan"), 0);
    EXPECT_EQ(parse_setting_integer("inf"), kMax);
    EXPECT_EQ(parse_setting_integer("-inf"), kMin);
    EXPECT_EQ(parse_setting_integer("1e30"), kMax);
    // The fraction is cut off towards zero; rounding down would give -3.
    EXPECT_EQ(parse_setting_integer("-2.9"), -2);
    EXPECT_EQ(parse_setting_integer("0"), 0);
}
