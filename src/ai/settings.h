#pragma once
// The assistant's lasting settings: ai.txt in the saves folder ("key = value" lines: the
// current model choice, the list of choices and a few overrides) and one API key per provider
// in the secret store under "ai-key:" and the provider id. A plain keys.txt beside ai.txt is
// still read, and every key found there moves into the secret store. Older files, with a
// separate provider and model and a single "key", are upgraded when they are met.
//
// Nothing is cached: every operation reads the files again and writes them at once.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace ai::settings {

namespace fs = std::filesystem;

using SettingPairs = std::vector<std::pair<std::string, std::string>>;

struct ModelChoices {
    std::string current;
    std::vector<std::string> list;
};

// The (key, value) pairs of ai.txt in file order; a missing or unreadable file has none.
SettingPairs load_ai_settings(const fs::path& saves);
// The value of the last pair with exactly `key`.
std::optional<std::string> setting(const SettingPairs& pairs, std::string_view key);

// Removes every line of `key` and, with a value, appends "key = value". Failures are ignored.
void save_ai_settings(const fs::path& saves, std::string_view key, std::optional<std::string_view> value);

void set_models(const fs::path& saves, std::string_view current, const std::vector<std::string>& list);
ModelChoices model_choices(const fs::path& saves);

// "provider:model" split at the first ":" when the part before it is one of the eleven ids.
std::optional<std::pair<std::string, std::string>> split_model_choice(std::string_view text);
// "model (provider)" for a combined choice, the text itself otherwise.
std::string model_choice_label(std::string_view text);

// Brings an older file (a plain model with a separate provider) to the combined form.
void normalize_models(const fs::path& saves);
void choose_model(const fs::path& saves, std::string_view choice);
void remove_model(const fs::path& saves, std::string_view choice);

bool provider_needs_key(std::string_view provider);

// The key of `provider`: the secret store's, else keys.txt's (which is then moved).
std::optional<std::string> load_keys(const fs::path& saves, std::string_view provider);
// Stores (or, when empty, removes) the key; fails with "couldn't save the key: {}".
base::Status save_key(const fs::path& saves, std::string_view provider, std::string_view key);
// Moves an old single "key" of ai.txt into the store, under the provider that ai.txt itself
// names (its combined "model", else its "provider" line); with none, the entry stays.
void migrate_key(const fs::path& saves);

}  // namespace ai::settings
