#pragma once
// Temporary folders that other users of the machine can neither guess nor enter.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace sys {

// A new folder in the system's temporary folder, named `prefix` and random characters, that
// only this user may open.
base::Result<std::filesystem::path> make_private_temp_folder(std::string_view prefix);

// Reads one environment variable: nothing when it is unset.
using EnvironmentReader = std::function<std::optional<std::string>(const char*)>;

// The product folder "Morvic" in the user's own application data: under LOCALAPPDATA, else
// APPDATA, else this platform's XDG_DATA_HOME (or ~/.local/share), each counting when it is
// set and not empty; nothing when the environment names none of them.
std::optional<std::filesystem::path> product_data_folder(const EnvironmentReader& environment);

}  // namespace sys
