// ai.txt and the keys over a temporary saves folder and a real secret store: the line rules,
// the model-choice operations, the upgrades of older files and the moves out of keys.txt.
#include "ai/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ai/config.h"
#include "ai_env.h"
#include "sys/secrets.h"

using ai::settings::ModelChoices;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

namespace fs = std::filesystem;

ModelChoices choices(const AiEnvironment& env) { return ai::settings::model_choices(env.saves()); }

}  // namespace

TEST(AiSettings, CombinedChoicesSplitAtTheFirstColonOfAKnownProvider) {
    using ai::settings::split_model_choice;
    // Only the first colon splits, so the model keeps its own: "ollama" and "qwen2.5-coder:7b".
    EXPECT_EQ(split_model_choice("ollama:qwen2.5-coder:7b"), std::pair(std::string("ollama"), std::string("qwen2.5-coder:7b")));
    EXPECT_EQ(split_model_choice("custom:m"), std::pair(std::string("custom"), std::string("m")));
    // A known provider with nothing after the colon still splits, into an empty model name, which
    // differs from no split at all.
    EXPECT_EQ(split_model_choice("openrouter:"), std::pair(std::string("openrouter"), std::string()));
    // None of these splits: "llama3" is no provider, ids are matched with their case and without
    // trimming, and the last two have no colon.
    for (const char* plain : {"llama3:8b", "OpenAI:gpt", " openai:gpt", "gpt-4", ""}) EXPECT_EQ(split_model_choice(plain), std::nullopt) << plain;
    EXPECT_EQ(ai::settings::model_choice_label("ollama:qwen2.5-coder:7b"), "qwen2.5-coder:7b (ollama)");
    EXPECT_EQ(ai::settings::model_choice_label("llama3:8b"), "llama3:8b");
    for (const char* keyed : {"openrouter", "anthropic", "openai", "gemini", "mistral", "groq", "deepseek", "xai", "custom"})
        EXPECT_TRUE(ai::settings::provider_needs_key(keyed)) << keyed;
    // The two local services need no key. An unknown id, or a known one in other capitals, also
    // gives false rather than an error.
    for (const char* free : {"ollama", "lmstudio", "OpenAI", "other", ""}) EXPECT_FALSE(ai::settings::provider_needs_key(free)) << free;
}

TEST(AiSettings, LinesAreReadTrimmedAndEveryRewriteKeepsTheOthers) {
    AiEnvironment env;
    // Covers CRLF ends, a no-break space after `url`, a repeated key and a last line without a
    // line end.
    env.saves_folder().write("ai.txt", "# my settings\r\nmodel = a\r\n\r\n  url\u00a0=  http://x = y \r\nmodel=b\r\nno equals sign\r\ntemperature = 0.5");
    const auto pairs = ai::settings::load_ai_settings(env.saves());
    // The pairs keep file order and duplicates. A line splits at its first "=", so the url's value
    // keeps the second one, and trimming removes the no-break space too.
    EXPECT_EQ(pairs, (ai::settings::SettingPairs{{"model", "a"}, {"url", "http://x = y"}, {"model", "b"}, {"temperature", "0.5"}}));
    EXPECT_EQ(ai::settings::setting(pairs, "model"), "b") << "the later line wins";
    EXPECT_EQ(choices(env).current, "b");

    // Both old `model` lines go and the new pair is added at the end. The other lines keep their
    // order and inner spacing, down to the blank after "y", but their ends become plain LF.
    ai::settings::set_models(env.saves(), "b", {"b", "c"});
    EXPECT_EQ(env.saves_folder().read("ai.txt"),
              "# my settings\n\n  url\u00a0=  http://x = y \nno equals sign\ntemperature = 0.5\nmodel = b\nmodels = b, c\n");
    // An empty optional removes the setting's line instead of writing an empty value.
    ai::settings::save_ai_settings(env.saves(), "temperature", std::nullopt);
    EXPECT_EQ(env.saves_folder().read("ai.txt"), "# my settings\n\n  url\u00a0=  http://x = y \nno equals sign\nmodel = b\nmodels = b, c\n");

    // The folder is made with the first write.
    AiEnvironment fresh;
    fs::remove_all(fresh.saves());
    ai::settings::choose_model(fresh.saves(), "openai:m");
    EXPECT_EQ(fresh.saves_folder().read("ai.txt"), "model = openai:m\nmodels = openai:m\n");
}

TEST(AiSettings, ModelListsParseAddChooseAndRemove) {
    AiEnvironment env;
    // Empty entries between commas are skipped, giving a, b, c. The current model x is missing
    // from the list and has to be put in front.
    env.saves_folder().write("ai.txt", "models =  a , ,b,, c ,\nmodel = x\n");
    EXPECT_THAT(choices(env).list, ElementsAre("x", "a", "b", "c")) << "the current choice comes first";
    // The merged list is written back, x included; otherwise choosing b would lose the model that
    // was current until now.
    ai::settings::choose_model(env.saves(), "b");
    EXPECT_EQ(env.saves_folder().read("ai.txt"), "model = b\nmodels = x, a, b, c\n") << "a listed choice keeps its place";
    ai::settings::choose_model(env.saves(), "d");
    EXPECT_THAT(choices(env).list, ElementsAre("x", "a", "b", "c", "d"));
    EXPECT_EQ(choices(env).current, "d");

    // d is the current choice, so removing it has to pick another. The next removal, of b, is not
    // the current one and leaves x in place.
    ai::settings::remove_model(env.saves(), "d");
    EXPECT_EQ(choices(env).current, "x") << "the first remaining choice";
    ai::settings::remove_model(env.saves(), "b");
    EXPECT_EQ(choices(env).current, "x");
    EXPECT_THAT(choices(env).list, ElementsAre("x", "a", "c"));
    for (const char* choice : {"x", "a", "c"}) ai::settings::remove_model(env.saves(), choice);
    // With the last choice gone both lines are dropped rather than left with empty values, and
    // what remains is a single line end.
    EXPECT_EQ(env.saves_folder().read("ai.txt"), "\n") << "no model and no models line";
    EXPECT_EQ(choices(env).current, "");
    EXPECT_THAT(choices(env).list, IsEmpty());
}

TEST(AiSettings, OlderFilesAreUpgradedOnce) {
    struct Case {
        std::string name, before, after;
    };
    // In the first row "OpenAI" is lowered and joined to the model as openai:gpt-x. The `provider`
    // line goes, and the bare gpt-x leaves the list while the joined name is added at its end. In
    // the second row the joined name is already listed, so it is not doubled, and both `provider`
    // lines go. The other four must come back byte for byte.
    const std::vector<Case> cases = {
        {"provider in capitals", "provider = OpenAI\nmodel = gpt-x\nmodels = gpt-x, anthropic:c\n",
         "model = openai:gpt-x\nmodels = anthropic:c, openai:gpt-x\n"},
        {"already listed", "# keep\nmodels = openai:gpt-x\nmodel = gpt-x\nprovider = openai\nprovider = openai\n",
         "# keep\nmodel = openai:gpt-x\nmodels = openai:gpt-x\n"},
        {"custom is no table id", "provider = CUSTOM\nmodel = m\n", "provider = CUSTOM\nmodel = m\n"},
        {"unknown provider", "provider = elsewhere\nmodel = m\n", "provider = elsewhere\nmodel = m\n"},
        {"already combined", "provider = openai\nmodel = ollama:m:7b\n", "provider = openai\nmodel = ollama:m:7b\n"},
        {"no model", "provider = openai\n", "provider = openai\n"},
    };
    for (const Case& c : cases) {
        AiEnvironment env;
        env.saves_folder().write("ai.txt", c.before);
        ai::settings::normalize_models(env.saves());
        EXPECT_EQ(env.saves_folder().read("ai.txt"), c.after) << c.name;
        ai::settings::normalize_models(env.saves());
        EXPECT_EQ(env.saves_folder().read("ai.txt"), c.after) << c.name << ": a second run changes nothing";
    }
}

TEST(AiSettings, KeysComeFromTheStoreElseKeysTxtWhichThenLosesThem) {
    AiEnvironment env;
    // groq stands twice, so the later value must win and both lines must go once it has moved.
    env.saves_folder().write("keys.txt", "# plain keys\n  openai  =  sk-open  \nopenrouter =\ngroq = g1\ngroq = g2\n");
    ::chmod((env.saves() / "keys.txt").c_str(), 0600);
    EXPECT_EQ(ai::settings::load_keys(env.saves(), "openrouter"), std::nullopt);
    EXPECT_EQ(env.saves_folder().read("keys.txt"), "# plain keys\n  openai  =  sk-open  \nopenrouter =\ngroq = g1\ngroq = g2\n")
        << "an empty key moves nowhere";

    // Loading is not a plain read: it puts the key into the secret store under "ai-key:" and the
    // provider id, then takes the lines out of keys.txt.
    EXPECT_EQ(ai::settings::load_keys(env.saves(), "groq"), "g2");
    EXPECT_EQ(sys::secrets::get("ai-key:groq"), "g2");
    EXPECT_EQ(env.saves_folder().read("keys.txt"), "# plain keys\n  openai  =  sk-open  \nopenrouter =\n");
    struct stat info {};
    ::stat((env.saves() / "keys.txt").c_str(), &info);
    // The file can still hold other plain keys after the rewrite, so its mode must not widen.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the rewrite keeps the file's mode";

    EXPECT_EQ(ai::settings::load_keys(env.saves(), "openai"), "sk-open");
    EXPECT_EQ(ai::settings::load_keys(env.saves(), "OpenAI"), std::nullopt) << "provider ids are taken exactly";
    EXPECT_EQ(env.saves_folder().read("keys.txt"), "# plain keys\nopenrouter =\n");

    // A saved key wins over keys.txt and clears its lines; an empty key removes the secret.
    env.saves_folder().write("keys.txt", "anthropic = plain\n");
    // Clearing the plain line matters for the removal further down: had it stayed, loading after
    // the secret was removed would bring the old key back.
    ASSERT_TRUE(ai::settings::save_key(env.saves(), "anthropic", "stored"));
    EXPECT_EQ(env.saves_folder().read("keys.txt"), "\n");
    EXPECT_EQ(ai::settings::load_keys(env.saves(), "anthropic"), "stored");
    ASSERT_TRUE(ai::settings::save_key(env.saves(), "anthropic", ""));
    EXPECT_EQ(ai::settings::load_keys(env.saves(), "anthropic"), std::nullopt);
}

TEST(AiSettings, AKeyThatCannotBeStoredStaysWhereItWas) {
    AiEnvironment env;
    // With neither variable set the store finds no folder to write to. The reset makes it drop
    // what it held before.
    for (const char* name : {"HOME", "XDG_DATA_HOME"}) ::unsetenv(name);
    sys::secrets::reset();
    env.saves_folder().write("keys.txt", "openai = sk-1\n");
    env.saves_folder().write("ai.txt", "provider = openai\nmodel = m\nkey = sk-old\n");
    const auto failed = ai::settings::save_key(env.saves(), "openai", "sk-2");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "couldn't save the key: no private storage directory available");
    EXPECT_EQ(ai::settings::load_keys(env.saves(), "openai"), "sk-2") << "the store's map keeps it for this run";
    // Dropping the store's map stands for a new run: the key that could not be written is gone,
    // and the one in keys.txt is found again.
    sys::secrets::reset();
    EXPECT_EQ(ai::settings::load_keys(env.saves(), "openai"), "sk-1") << "found, though it cannot be moved";
    EXPECT_EQ(env.saves_folder().read("keys.txt"), "openai = sk-1\n");
    sys::secrets::reset();
    // The model lines are upgraded even though the key cannot move. Its line has to stay, since it
    // is the only lasting copy.
    ai::settings::normalize_models(env.saves());
    EXPECT_EQ(env.saves_folder().read("ai.txt"), "key = sk-old\nmodel = openai:m\nmodels = openai:m\n") << "the old key stays";
}

TEST(AiSettings, AnOldKeyMovesOnlyToTheProviderItsOwnFileNames) {
    struct Case {
        std::string name, file;
        std::map<std::string, std::string> variables;
        std::optional<std::string> provider;  // where the key lands; none: it stays in ai.txt
    };
    // The variables name a provider other than the file's, or name one where the file has none.
    // The key must not follow them, as it would then be stored for a service it does not belong
    // to. "Mistral" is lowered to the id, and "groq:llama" gives groq.
    const std::vector<Case> cases = {
        {"provider line", "provider = Mistral\nmodel = m\nkey = sk-9\n", {{"MORVIC_AI_PROVIDER", "anthropic"}}, "mistral"},
        {"combined model", "model = groq:llama\nkey = sk-9\n", {{"MORVIC_AI_MODEL", "anthropic:c"}}, "groq"},
        {"no provider named", "model = m\nkey = sk-9\n", {{"MORVIC_AI_PROVIDER", "anthropic"}}, std::nullopt},
        {"empty key", "provider = openai\nmodel = openai:m\nkey =\n", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        AiEnvironment env(c.variables);
        env.saves_folder().write("ai.txt", c.file);
        // Called for its side effect, the move of the key; the config it returns is not needed.
        ai::resolve_config(env.saves());
        const std::string after = env.saves_folder().read("ai.txt");
        // Several ids are tried, so a key stored under a second provider as well would be caught.
        for (const char* provider : {"anthropic", "mistral", "groq", "openai", "ollama", "custom"}) {
            const bool here = c.provider == provider && c.name != "empty key";
            EXPECT_EQ(sys::secrets::get(std::string("ai-key:") + provider).has_value(), here) << c.name << " " << provider;
        }
        // The line must be gone exactly when the key has moved.
        EXPECT_EQ(after.find("key =") != std::string::npos, !c.provider.has_value()) << c.name << ": " << after;
    }
}

TEST(AiSettings, BadFilesGiveDefaultsAndNeverCrash) {
    AiEnvironment env;
    // The text starts with a zero byte, so building the string from the pointer alone would give
    // an empty one. The size is passed instead, less one for the closing zero.
    constexpr char kBinary[] = "\0\xff\xfe model = \xc3\x28x\nmodels = a,\xff\n";
    const std::string binary(kBinary, sizeof kBinary - 1);
    // Besides the bad bytes there are a name of 8 MiB, a last line without its end, and 200,000
    // blank lines before the one that counts.
    const std::vector<std::string> contents = {
        binary,
        std::string(8u << 20, 'm') + " = " + std::string(1000, 'v'),
        "model = openai:unterminated",
        std::string(200000, '\n') + "model = ollama:m",
    };
    for (const std::string& content : contents) {
        env.saves_folder().write("ai.txt", content);
        env.saves_folder().write("keys.txt", content);
        const ModelChoices read = choices(env);
        ai::settings::normalize_models(env.saves());
        ai::settings::choose_model(env.saves(), "ollama:x");
        EXPECT_EQ(choices(env).current, "ollama:x");
        // The same text is used as keys.txt. A line such as "model = openai:unterminated" names
        // `model`, so it must not be taken for an openai key.
        EXPECT_EQ(ai::settings::load_keys(env.saves(), "openai"), std::nullopt);
        (void)read;
    }
    // A saves "folder" that is a file: nothing is written, nothing fails loudly.
    const fs::path file = env.saves() / "not-a-folder";
    env.saves_folder().write("not-a-folder", "x");
    ai::settings::choose_model(file, "ollama:x");
    EXPECT_EQ(ai::settings::model_choices(file).current, "");
    // With no settings to read, the provider falls back to ollama, which needs no key.
    EXPECT_EQ(ai::resolve_config(file).provider, "ollama");
}
