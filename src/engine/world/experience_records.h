#pragma once
// The entries behind the experience lists that the `app` module hands to built-in mods: the
// World's public and remote lists (made from the cloud state's releases and projects) and
// what a local experience's link file says.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine::world {

// How a project's local copy stands against the server, in index order.
enum class InstallState { Missing, Current, Updating, Changed, Pinned };

inline constexpr std::array<std::string_view, 5> install_state_texts = {"missing", "current", "updating", "changed",
                                                                      "pinned"};

inline std::string_view install_state_text(InstallState state) { return install_state_texts[static_cast<size_t>(state)]; }

// The state the last sync scan recorded for each project id.
using InstallStates = std::unordered_map<std::string, InstallState>;

// A project the scan has not recorded has no local copy yet.
inline InstallState install_state(const InstallStates& states, const std::string& project_id) {
    const auto found = states.find(project_id);
    return found == states.end() ? InstallState::Missing : found->second;
}

struct PublicExperience {
    std::string project;
    std::string release;
    std::string mod_id;
    std::string version;
    std::string owner;
    std::string changelog;  // empty when the release has none
    std::vector<std::string> recommended_by_friends;
    InstallState state = InstallState::Missing;
    int64_t published_at = 0;  // 0 when the release has none
    uint32_t recommendations = 0;
    uint32_t community_score = 0;
    uint32_t open_rooms = 0;
    uint32_t active_players = 0;
    bool staff_recommended = false;
    bool recommended_by_me = false;
    bool not_interested_by_me = false;
    bool operator==(const PublicExperience&) const = default;
};

struct RemoteVersion {
    std::string release;
    std::string version;
    bool draft = false;
    bool operator==(const RemoteVersion&) const = default;
};

struct RemoteExperience {
    std::string project;
    std::string release;  // of the project's latest release
    std::string mod_id;
    std::string version;
    std::string owner;
    std::vector<RemoteVersion> versions;
    InstallState state = InstallState::Missing;
    bool draft = false;  // the latest release is a draft
    bool operator==(const RemoteExperience&) const = default;
};

// What the link file of an experience's folder says.
struct ModLinkInfo {
    std::string version;
    std::string project;
    bool pinned = false;
    bool operator==(const ModLinkInfo&) const = default;
};

}  // namespace engine::world
