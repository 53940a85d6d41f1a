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

}  // namespace sys
