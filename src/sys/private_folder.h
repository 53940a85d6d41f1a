#pragma once
// Temporary folders that other users of the machine can neither guess nor enter.
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace sys {

// A new folder in the system's temporary folder, named `prefix` and random characters, that
// only this user may open.
base::Result<std::filesystem::path> make_private_temp_folder(std::string_view prefix);

}  // namespace sys
