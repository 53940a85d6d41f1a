#include "sys/open_folder.h"

#include <SDL3/SDL_misc.h>

#include <filesystem>
#include <utility>

#include "base/files.h"

namespace sys {
namespace {

FolderOpener& opener() {
    static FolderOpener installed;
    return installed;
}

}  // namespace

std::string folder_url(std::string_view path) {
    if (path.empty()) return {};
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec) return {};
    std::string url = "file://";
    for (char c : base::path_to_utf8(absolute)) {
        switch (c) {
            case ' ': url += "%20"; break;
            case '#': url += "%23"; break;
            case '%': url += "%25"; break;
            case '?': url += "%3F"; break;
            default: url += c;
        }
    }
    return url;
}

bool open_folder(std::string_view path) {
    const std::string url = folder_url(path);
    if (url.empty() || url.find('\0') != std::string::npos) return false;
    if (const FolderOpener& recorder = opener()) return recorder(url);
    return SDL_OpenURL(url.c_str());
}

void set_folder_opener(FolderOpener replacement) { opener() = std::move(replacement); }

}  // namespace sys
