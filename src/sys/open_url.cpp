#include "sys/open_url.h"

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_misc.h>
#include <fmt/format.h>

#include <utility>

#include "sys/log.h"

namespace sys {
namespace {

UrlOpener& opener() {
    static UrlOpener installed;
    return installed;
}

}  // namespace

bool open_url(std::string_view url) {
    if (url.find('\0') != std::string_view::npos) {
        log_info("Could not open a link: it holds a zero byte");
        return false;
    }
    const std::string text(url);
    if (const UrlOpener& recorder = opener()) return recorder(text);
    if (SDL_OpenURL(text.c_str())) return true;
    // Where no opener is installed (no desktop, a bare system) the caller shows another way.
    log_info(fmt::format("Could not open {}: {}", log_name(text), SDL_GetError()));
    return false;
}

void set_url_opener(UrlOpener replacement) { opener() = std::move(replacement); }

}  // namespace sys
