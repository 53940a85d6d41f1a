#include "sys/private_folder.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/files.h"

namespace sys {

base::Result<std::filesystem::path> make_private_temp_folder(std::string_view prefix) {
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error) return base::fail(fmt::format("no temporary folder: {}", error.message()));
    // mkdtemp picks the name and creates the folder with mode 0700 in one step.
    std::string pattern = (temp / fmt::format("{}XXXXXX", prefix)).string();
    if (!mkdtemp(pattern.data()))
        return base::fail(
            fmt::format("could not make a folder in {}: {}", base::path_to_utf8(temp), std::strerror(errno)));
    return std::filesystem::path(pattern);
}

std::optional<std::filesystem::path> product_data_folder(const EnvironmentReader& environment) {
    namespace fs = std::filesystem;
    constexpr const char* kProductFolder = "Morvic";
    // An empty variable counts as unset, as Windows has no empty ones; it would otherwise name
    // a folder relative to wherever the program was started.
    if (auto dir = environment("LOCALAPPDATA"); dir && !dir->empty()) return fs::path(*dir) / kProductFolder;
    if (auto dir = environment("APPDATA"); dir && !dir->empty()) return fs::path(*dir) / kProductFolder;
    if (auto dir = environment("XDG_DATA_HOME"); dir && !dir->empty()) return fs::path(*dir) / kProductFolder;
    if (auto home = environment("HOME"); home && !home->empty()) return fs::path(*home) / ".local" / "share" / kProductFolder;
    return std::nullopt;
}

}  // namespace sys
