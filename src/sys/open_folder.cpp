/*
 * Turns a folder path into an absolute file URL and passes it to the system's opener.
 */
#include "sys/open_folder.h"

#include <filesystem>

#include "base/files.h"
#include "sys/open_url.h"

namespace sys {

std::string folder_url(std::string_view path) {
    if (path.empty()) return {};
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec) return {};
    std::string url = "file://";
    // One pass over the bytes, so the "%" of an added escape is never escaped again: "a b%" ends
    // as "a%20b%25".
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
    return !url.empty() && open_url(url);
}

}  // namespace sys
