#pragma once
// What a mod folder's link file says about where the copy came from.
#include <filesystem>
#include <optional>

#include "engine/world/experience_records.h"

namespace scripting {

// None when the link file is missing, unreadable or malformed; no error is reported.
std::optional<engine::world::ModLinkInfo> read_mod_link_info(const std::filesystem::path& mod_folder);

}  // namespace scripting
