#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace sys {

// Shows a folder in the system's file browser; true when the system accepted the request.
bool open_folder(std::string_view path);

// The URL that open_folder hands to the system: "file://" and the absolute path, with blanks,
// "%", "#" and "?" percent-encoded so that the URL names that very folder; nothing for an
// empty path or one that can't be made absolute.
std::string folder_url(std::string_view path);

// What open_folder hands its URL to: SDL's opener unless a test put a recorder in its place
// (machines without a desktop have nothing to open folders with). An empty function puts the
// system's opener back.
using FolderOpener = std::function<bool(const std::string& url)>;
void set_folder_opener(FolderOpener opener);

}  // namespace sys
