#pragma once
// What an experience's morvic.md says: an experience is a mod folder that also holds one.
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/enums.h"

namespace scripting {

inline constexpr std::string_view kHomeExperience = "@morvic/home";

struct ExperienceInfo {
    std::string name;  // relative to the mods folder: "racer" or "@arcade/racer"
    std::string title;
    std::string version;
    std::string client_version;
    std::string description;
    std::string details;  // the Markdown body after the front matter, trimmed
    std::string image;    // relative to the mods folder, or empty
    std::vector<std::string> mods;  // qualified; may hold "*" and "*mine"
    std::vector<protocol::Scope> permissions;
    int64_t order = 100;
    bool operator==(const ExperienceInfo&) const = default;
};

}  // namespace scripting
