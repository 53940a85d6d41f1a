#pragma once
#include <string>
#include <string_view>

namespace sys {

// Shows a folder in the system's file browser through sys::open_url; true when the system
// accepted the request.
bool open_folder(std::string_view path);

// The URL that open_folder hands to the system: "file://" and the absolute path, with blanks,
// "%", "#" and "?" percent-encoded so that the URL names that very folder; nothing for an
// empty path or one that can't be made absolute.
std::string folder_url(std::string_view path);

}  // namespace sys
