#include "sys/open_url.h"

#include <SDL3/SDL_misc.h>

#include <utility>

namespace sys {
namespace {

UrlOpener& opener() {
    static UrlOpener installed;
    return installed;
}

}  // namespace

bool open_url(std::string_view url) {
    if (url.find('\0') != std::string_view::npos) return false;
    const std::string text(url);
    if (const UrlOpener& recorder = opener()) return recorder(text);
    return SDL_OpenURL(text.c_str());
}

void set_url_opener(UrlOpener replacement) { opener() = std::move(replacement); }

}  // namespace sys
