#pragma once
// What a mod folder's link file says about where the copy came from.
#include <filesystem>
#include <optional>

#include "ui/modui/app_api/experience_records.h"

namespace cloud {

// None when the link file is missing, unreadable or malformed; no error is reported.
std::optional<modui::app_api::ModLinkInfo> read_mod_link_info(const std::filesystem::path& mod_folder);

}  // namespace cloud
