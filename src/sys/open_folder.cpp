#include "sys/open_folder.h"

#include <SDL3/SDL_misc.h>

#include <filesystem>

#include "base/files.h"

namespace sys {

std::string folder_url(std::string_view path) {
    if (path.empty()) return {};
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec) return {};
    std::string url = "file://";
    for (char c : base::path_to_utf8(absolute)) {
        if (c == ' ') url += "%20";
        else url += c;
    }
    return url;
}

bool open_folder(std::string_view path) {
    const std::string url = folder_url(path);
    if (url.empty() || url.find('\0') != std::string::npos) return false;
    return SDL_OpenURL(url.c_str());
}

}  // namespace sys
