#pragma once
// Handing a link to the system (its browser or the handler of the link's scheme), behind a
// seam that tests fill with a recorder, since machines without a desktop have nothing to
// open links with.
#include <functional>
#include <string>
#include <string_view>

namespace sys {

// True when the system accepted the link; false, and nothing opened, for a link holding a
// zero byte, which the system's call can't take.
bool open_url(std::string_view url);

// What open_url hands its link to: SDL's opener unless a test put a recorder in its place.
// An empty function puts the system's opener back.
using UrlOpener = std::function<bool(const std::string& url)>;
void set_url_opener(UrlOpener opener);

}  // namespace sys
