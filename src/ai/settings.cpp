/*
 * Keeps the assistant's settings as text lines and its API keys in the secret store. Reading turns
 * a file into ordered pairs, of which the last one for a key counts; writing drops the key's old
 * lines, appends the new one and replaces the whole file. The functions for model choices and for
 * keys are built on these two steps. Keys found in plain text are stored first and removed from
 * their file only after that succeeded, so a failed store loses nothing.
 */
#include "ai/settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "ai/config.h"
#include "base/files.h"
#include "base/settings_text.h"
#include "base/text.h"
#include "base/unicode.h"
#include "sys/data_files.h"
#include "sys/secrets.h"

namespace ai::settings {
namespace {

constexpr const char* kSettingsFile = "ai.txt";
constexpr const char* kPlainKeysFile = "keys.txt";
constexpr std::string_view kKeyPrefix = "ai-key:";

// The ten table ids and "custom": the provider part of a combined model choice.
constexpr std::array<std::string_view, 11> kChoiceProviders = {
    "xai", "groq", "openai", "gemini", "ollama", "custom", "mistral", "deepseek", "lmstudio", "anthropic", "openrouter"};

// The choice providers without "ollama" and "lmstudio", which work without a key. A provider added
// to one list must be considered for the other.
constexpr std::array<std::string_view, 9> kKeyedProviders = {
    "openrouter", "anthropic", "openai", "gemini", "mistral", "groq", "deepseek", "xai", "custom"};

// Settings lines, with the list of a provider's models (some offer hundreds), with room to spare.
constexpr std::size_t kAiSettingsBytes = 262144;

// A file of the saves folder `saves`, its invalid bytes replaced so that line trimming always
// sees UTF-8.
std::string read_text(const fs::path& saves, const fs::path& path) {
    std::optional<std::string> text = sys::read_data_file(saves.parent_path(), path, kAiSettingsBytes);
    if (!text) return {};
    if (!base::is_valid_utf8(*text)) return base::to_valid_utf8(*text);
    return std::move(*text);
}

// Keeps duplicates and file order, because setting() relies on them to find the last entry. The
// pairs own their strings, as the text read here ends with the function.
SettingPairs read_pairs(const fs::path& saves, const fs::path& path) {
    const std::string text = read_text(saves, path);
    SettingPairs pairs;
    for (const auto& [key, value] : base::parse_settings(text)) pairs.emplace_back(key, value);
    return pairs;
}

// lines -> split at "\n", a "\r" before it dropped; a last line without "\n" counts.
std::vector<std::string_view> lines_of(std::string_view text) {
    // "a\r\nb\n" splits into "a\r", "b" and "", and comes out as "a" and "b". The views point into
    // `text`, which must outlive them.
    std::vector<std::string_view> lines = base::split(text, '\n');
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    for (std::string_view& line : lines)
        if (line.ends_with('\r')) line.remove_suffix(1);
    return lines;
}

// Compares the whole trimmed name, so "model" does not match a "models" line, and "#model = x" is
// not taken for "model". A line without "=" carries no key.
bool carries_key(std::string_view line, std::string_view key) {
    const size_t eq = line.find('=');
    return eq != std::string_view::npos && base::trim_unicode(line.substr(0, eq)) == key;
}

// `text` without the lines of `key`, plus "key = value" when given, ending in a line feed.
std::string rewritten(const std::string& text, std::string_view key, std::optional<std::string_view> value) {
    // Setting "model" to "b" in "model = a\nurl = u\n" gives "url = u\nmodel = b\n". All
    // duplicates of the key go, while other lines keep their text and order, comments included.
    std::string out;
    for (std::string_view line : lines_of(text)) {
        if (carries_key(line, key)) continue;
        out.append(line);
        out.push_back('\n');
    }
    if (value) out += fmt::format("{} = {}\n", key, *value);
    // With no line left, a single line feed is written, so the content is never empty.
    if (out.empty()) out = "\n";
    return out;
}

// Replaces the file as a whole, keeping its mode: keys.txt may be readable by its owner only.
void replace_file(const fs::path& saves, const fs::path& path, std::string_view content) {
    std::error_code ec;
    // Read before the write, since the new file may not take over the old one's mode. For a file
    // that did not exist, `existed` is false and the mode given by the write stays.
    const fs::perms mode = fs::status(path, ec).permissions();
    const bool existed = !ec && fs::exists(path, ec);
    if (!sys::write_data_file(saves.parent_path(), path, content)) return;
    if (existed && mode != fs::perms::unknown) fs::permissions(path, mode, ec);
}

// keys.txt without the lines of `provider`, when it holds any; the folder is never created.
void drop_plain_key(const fs::path& saves, std::string_view provider) {
    const fs::path path = saves / kPlainKeysFile;
    const std::string text = read_text(saves, path);
    // Also covers a missing keys.txt: its text is empty, no line matches, and no file gets
    // written.
    if (std::ranges::none_of(lines_of(text), [&](std::string_view line) { return carries_key(line, provider); })) return;
    replace_file(saves, path, rewritten(text, provider, std::nullopt));
}

std::string secret_name(std::string_view provider) { return std::string(kKeyPrefix) + std::string(provider); }

bool in_table(std::string_view provider) { return find_provider(provider) != nullptr; }

// The provider ai.txt itself names: its combined "model", else its "provider" line.
std::optional<std::string> file_provider(const SettingPairs& pairs) {
    // "model = groq:x" names groq whatever the "provider" line says. A plain model name falls
    // through to that line, lower-cased because the ids are compared in lower case.
    if (auto model = setting(pairs, "model"))
        if (auto split = split_model_choice(*model)) return split->first;
    if (auto provider = setting(pairs, "provider"); provider && !provider->empty()) return base::lower_case(*provider);
    return std::nullopt;
}

}  // namespace

SettingPairs load_ai_settings(const fs::path& saves) { return read_pairs(saves, saves / kSettingsFile); }

std::optional<std::string> setting(const SettingPairs& pairs, std::string_view key) {
    // Searched from the end, so a later line overrides an earlier one.
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
        if (it->first == key) return it->second;
    return std::nullopt;
}

void save_ai_settings(const fs::path& saves, std::string_view key, std::optional<std::string_view> value) {
    const fs::path path = saves / kSettingsFile;
    replace_file(saves, path, rewritten(read_text(saves, path), key, value));
}

// Writes two lines in two separate rewrites: "model" for the current choice, and "models" for the
// list, as in "groq:a, openai:b". An empty current choice or an empty list removes its line.
void set_models(const fs::path& saves, std::string_view current, const std::vector<std::string>& list) {
    save_ai_settings(saves, "model", current.empty() ? std::nullopt : std::optional(current));
    std::string joined;
    for (const std::string& choice : list) joined += (joined.empty() ? "" : ", ") + choice;
    save_ai_settings(saves, "models", list.empty() ? std::nullopt : std::optional<std::string_view>(joined));
}

ModelChoices model_choices(const fs::path& saves) {
    const SettingPairs pairs = load_ai_settings(saves);
    ModelChoices choices;
    choices.current = setting(pairs, "model").value_or("");
    const std::string models = setting(pairs, "models").value_or("");
    for (std::string_view piece : base::split(models, ','))
        if (std::string_view trimmed = base::trim_unicode(piece); !trimmed.empty()) choices.list.emplace_back(trimmed);
    // A current choice missing from the list is put in front, so callers can count on finding it
    // there. With "model = groq:a" and "models = openai:b" the list is groq:a, openai:b.
    if (!choices.current.empty() && std::ranges::find(choices.list, choices.current) == choices.list.end())
        choices.list.insert(choices.list.begin(), choices.current);
    return choices;
}

std::optional<std::pair<std::string, std::string>> split_model_choice(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view provider = text.substr(0, colon);
    // Model names may hold colons themselves, so the part before the first one must be a known id.
    // "ollama:llama3:8b" gives "ollama" and "llama3:8b", while "llama3:8b" alone is not a combined
    // choice.
    if (std::ranges::find(kChoiceProviders, provider) == kChoiceProviders.end()) return std::nullopt;
    return std::pair(std::string(provider), std::string(text.substr(colon + 1)));
}

std::string model_choice_label(std::string_view text) {
    if (auto split = split_model_choice(text)) return fmt::format("{} ({})", split->second, split->first);
    return std::string(text);
}

void normalize_models(const fs::path& saves) {
    const SettingPairs pairs = load_ai_settings(saves);
    const auto provider_value = setting(pairs, "provider");
    const auto model = setting(pairs, "model");
    // Only a plain model beside a "provider" line needs the upgrade, so a second call finds
    // nothing to do.
    if (!provider_value || !model || split_model_choice(*model)) return;
    const std::string provider = base::lower_case(*provider_value);
    if (!in_table(provider)) return;
    // Done while ai.txt still names the provider the single key belongs to; a later change of
    // model could file it under another.
    migrate_key(saves);
    ModelChoices choices = model_choices(saves);
    // model_choices has put the plain name into the list, so it is taken out before the combined
    // form goes in. "provider = Groq" with "model = x" becomes "groq:x".
    std::erase(choices.list, *model);
    const std::string choice = fmt::format("{}:{}", provider, *model);
    if (std::ranges::find(choices.list, choice) == choices.list.end()) choices.list.push_back(choice);
    set_models(saves, choice, choices.list);
    // Dropped last: until the combined model is written, this line alone names the provider.
    save_ai_settings(saves, "provider", std::nullopt);
}

void choose_model(const fs::path& saves, std::string_view choice) {
    // The list read here includes the previous current choice, which therefore stays available
    // after the switch.
    ModelChoices choices = model_choices(saves);
    if (std::ranges::find(choices.list, choice) == choices.list.end()) choices.list.emplace_back(choice);
    set_models(saves, choice, choices.list);
}

void remove_model(const fs::path& saves, std::string_view choice) {
    // Brings a plain model to its combined form first, so that `choice` is compared with entries
    // of the same form.
    normalize_models(saves);
    ModelChoices choices = model_choices(saves);
    std::erase(choices.list, choice);
    std::string current = choices.current;
    // Removing the current choice moves on to the first one left; with none left, set_models
    // removes both lines.
    if (current == choice) current = choices.list.empty() ? std::string() : choices.list.front();
    set_models(saves, current, choices.list);
}

bool provider_needs_key(std::string_view provider) {
    return std::ranges::find(kKeyedProviders, provider) != kKeyedProviders.end();
}

std::optional<std::string> load_keys(const fs::path& saves, std::string_view provider) {
    // An empty stored key counts as none, so keys.txt is still looked at.
    if (auto stored = sys::secrets::get(secret_name(provider)); stored && !stored->empty()) return stored;
    const auto plain = setting(read_pairs(saves, saves / kPlainKeysFile), provider);
    if (!plain || plain->empty()) return std::nullopt;
    // Moved only once the store holds it: a failed move leaves the line for the next lookup.
    if (sys::secrets::set(secret_name(provider), *plain)) drop_plain_key(saves, provider);
    return plain;
}

base::Status save_key(const fs::path& saves, std::string_view provider, std::string_view key) {
    if (auto stored = sys::secrets::set(secret_name(provider), key); !stored)
        return base::fail(fmt::format("couldn't save the key: {}", stored.error()));
    // Without this, clearing a key would not last: load_keys would find the store empty and bring
    // the old line back from keys.txt.
    drop_plain_key(saves, provider);
    return {};
}

void migrate_key(const fs::path& saves) {
    const SettingPairs pairs = load_ai_settings(saves);
    const auto key = setting(pairs, "key");
    if (!key || key->empty()) return;
    const auto provider = file_provider(pairs);
    if (!provider) return;
    // The plain entry goes only after the store has taken the key; otherwise it stays for another
    // try.
    if (save_key(saves, *provider, *key)) save_ai_settings(saves, "key", std::nullopt);
}

}  // namespace ai::settings
