#pragma once
// Which mods run in the current experience: its own mod, the mods its morvic.md lists, the
// user's always-on tools and the user's switches for this experience, narrowed in workspace
// mode to what the experience allows or trusted namespaces provide.
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace scripting {

struct WorkspaceSettings {
    std::string experience;  // also the name of the experience's own mod
    std::vector<std::string> mods;  // qualified; may hold "*" and "*mine"
    std::vector<std::string> always_on;  // in always_on.txt order
    std::filesystem::path saves_dir;
    // The user's switches that differ from what the rules above would decide.
    std::set<std::string, std::less<>> switched_on;
    std::set<std::string, std::less<>> switched_off;
    // The other built-in experiences (Home, the sample games): each is played on its own, so a
    // wildcard never runs one inside this experience; naming one in `mods` still does.
    std::set<std::string, std::less<>> played_alone;

    // The settings of experience `name`, or nothing when its morvic.md cannot be read.
    static std::optional<WorkspaceSettings> experience_mods(const std::filesystem::path& mods,
                                                            const std::filesystem::path& saves,
                                                            std::string_view name);

    // Where this experience's switches are kept.
    std::filesystem::path experience_file() const;

    bool is_allowed(std::string_view name) const;
    bool is_enabled(std::string_view name) const;

    // Switches a mod in this experience only, and rewrites the experience's file. In workspace
    // mode a mod the experience does not allow cannot be switched on.
    void set_mode(std::string_view name, bool on);

    // Adds the mod to, or removes it from, the always-on list of every experience. In
    // workspace mode only mods of trusted namespaces can be made always-on.
    void record_toggle(std::string_view name, bool on);

    // Whether an entry of `mods` names the mod or a wildcard reaches it.
    bool listed(std::string_view name) const;

    // Whether the mod's namespace ("@space/..." or "@space") is trusted, ignoring ASCII case.
    static bool is_trusted(std::string_view name);
};

}  // namespace scripting
