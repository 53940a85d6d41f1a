/*
 * Decides which mods may run and do run in one experience, and keeps the user's choices in text
 * files under the saves folder. experience_mods loads the lists once; is_enabled then answers from
 * those copies, asking afresh only for workspace mode and the trusted namespaces. set_mode and
 * record_toggle change the copies first and then rewrite a whole file from them, so what was
 * written to that file since loading is lost.
 */
#include "scripting/workspace_settings.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/files.h"
#include "base/settings_text.h"
#include "base/text.h"
#include "scripting/experiences.h"
#include "scripting/trusted_namespaces.h"
#include "sys/data_files.h"
#include "sys/log.h"

namespace scripting {

namespace fs = std::filesystem;

namespace {

fs::path always_on_file(const fs::path& saves) { return saves / "always_on.txt"; }

// Both files list mods, a line each: a thousand names of the longest kind fit.
constexpr std::size_t kModListBytes = 262144;

// A list that is missing, over the limit or not UTF-8 gives nothing: read_always_on then falls
// back to the built-in tools, and experience_mods starts without switches.
std::optional<std::string> read_mod_list(const fs::path& saves, const fs::path& path) {
    auto bytes = sys::read_data_file(saves.parent_path(), path, kModListBytes);
    if (!bytes || !base::is_valid_utf8(*bytes)) return std::nullopt;
    return bytes;
}

// The built-in tools run everywhere until the user first changes the list.
std::vector<std::string> read_always_on(const fs::path& saves) {
    const auto text = read_mod_list(saves, always_on_file(saves));
    if (!text) return {"@morvic/devtools", "@morvic/assistant", "@morvic/guide"};
    std::vector<std::string> names;
    for (std::string_view line : base::split(*text, '\n'))
        if (line = base::trim_unicode(line); !line.empty()) names.emplace_back(line);
    return names;
}

}  // namespace

// "*mine" stands for the user's own mods, which live outside any namespace.
bool WorkspaceSettings::listed(std::string_view name) const {
    // With mods holding only "*", a name in played_alone is not listed; an entry equal to the name
    // lists it all the same.
    const bool wildcard_reaches = !played_alone.contains(name);
    return std::ranges::any_of(mods, [&](const std::string& entry) {
        return entry == name || (wildcard_reaches && (entry == "*" || (entry == "*mine" && !name.starts_with('@'))));
    });
}

std::optional<WorkspaceSettings> WorkspaceSettings::experience_mods(const fs::path& mods, const fs::path& saves,
                                                                    std::string_view name) {
    auto info = read_experience_info(mods, name);
    if (!info) return std::nullopt;
    WorkspaceSettings settings;
    settings.experience = std::string(name);
    settings.mods = std::move(info->mods);
    settings.always_on = read_always_on(saves);
    settings.saves_dir = saves;
    // experience_file() is built from experience and saves_dir, so both must be set before this
    // line.
    if (const auto text = read_mod_list(saves, settings.experience_file())) {
        for (const auto& [word, mod] : base::parse_settings(*text)) {
            if (word == "on") settings.switched_on.emplace(mod);
            if (word == "off") settings.switched_off.emplace(mod);
        }
    }
    return settings;
}

// The slash is replaced so that a qualified name gives one file, not a subfolder: "@a/b" is kept
// in experiences/@a~b.txt.
fs::path WorkspaceSettings::experience_file() const {
    std::string file = experience;
    std::ranges::replace(file, '/', '~');
    return saves_dir / "experiences" / base::path_from_utf8(fmt::format("{}.txt", file));
}

bool WorkspaceSettings::is_allowed(std::string_view name) const {
    return name == experience || is_trusted(name) || listed(name);
}

bool WorkspaceSettings::is_enabled(std::string_view name) const {
    // The order matters: a switch to off beats every rule below, even for the experience's own
    // mod, and workspace mode comes before switched_on, so a remembered "on" can't bring in a mod
    // that isn't allowed.
    if (switched_off.contains(name)) return false;
    if (workspace_mode() && !is_allowed(name)) return false;
    return name == experience || std::ranges::find(always_on, name) != always_on.end() ||
           switched_on.contains(name) || listed(name);
}

void WorkspaceSettings::set_mode(std::string_view name, bool on) {
    if (on && workspace_mode() && !is_allowed(name)) return;
    const std::string mod(name);
    // Both old switches must go before is_enabled is asked, as it then answers with the default.
    // An always-on mod switched off lands in switched_off; switched on again, it is in neither
    // set.
    switched_on.erase(mod);
    switched_off.erase(mod);
    // Only a switch away from the default is remembered.
    if (on != is_enabled(name)) (on ? switched_on : switched_off).insert(mod);

    // The sets are sorted byte by byte, and every "off" line goes before every "on" line.
    std::string text;
    for (const std::string& off : switched_off) text += fmt::format("off = {}\n", off);
    for (const std::string& on_mod : switched_on) text += fmt::format("on = {}\n", on_mod);
    sys::log_outcome("workspace settings", sys::write_data_file(saves_dir.parent_path(), experience_file(), text));
}

void WorkspaceSettings::record_toggle(std::string_view name, bool on) {
    if (on && workspace_mode() && !is_trusted(name)) return;
    std::erase(always_on, name);
    if (on) always_on.emplace_back(name);
    // Removing the last name writes a lone newline. read_always_on skips that blank line and
    // returns an empty list, so the built-in tools don't come back.
    sys::log_outcome("always-on mods", sys::write_data_file(saves_dir.parent_path(), always_on_file(saves_dir),
                                                            fmt::format("{}\n", fmt::join(always_on, "\n"))));
}

bool WorkspaceSettings::is_trusted(std::string_view name) {
    if (!name.starts_with('@')) return false;
    // For "@morvic/devtools" the slash is at 7, so 6 characters are taken: "morvic". Without a
    // slash the count is huge and substr stops at the end of the name.
    const std::string_view space = name.substr(1, name.find('/') - 1);
    return std::ranges::any_of(trusted_namespaces(),
                               [&](const std::string& trusted) { return base::equals_ignore_ascii_case(space, trusted); });
}

}  // namespace scripting
