#include "app/run_loop.h"

#include <SDL3/SDL.h>
#include <fmt/format.h>

#include <charconv>
#include <memory>

#include "sys/process.h"

namespace app {
namespace {

struct SdlSession {
    ~SdlSession() { SDL_Quit(); }
};

using WindowPtr = std::unique_ptr<SDL_Window, decltype(&SDL_DestroyWindow)>;

std::optional<uint32_t> parse_dimension(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

struct WindowSize {
    uint32_t width = 1280;
    uint32_t height = 720;
};

WindowSize initial_window_size() {
    std::optional<std::string> value = sys::environment_variable("MORVIC_WINDOW");
    if (!value) return {};
    const size_t x = value->find('x');
    if (x == std::string::npos) return {};
    auto width = parse_dimension(std::string_view(*value).substr(0, x));
    auto height = parse_dimension(std::string_view(*value).substr(x + 1));
    if (!width || !height) return {};
    return {*width, *height};
}

}  // namespace

base::Status run_app(DataDirs /*dirs*/) {
    if (!SDL_Init(0) || !SDL_InitSubSystem(SDL_INIT_VIDEO)) return base::fail(SDL_GetError());
    SdlSession sdl;

    const WindowSize size = initial_window_size();
    SDL_PropertiesID props = SDL_CreateProperties();
    SDL_SetStringProperty(props, SDL_PROP_WINDOW_CREATE_TITLE_STRING, "Morvic");
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_WIDTH_NUMBER, size.width);
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_HEIGHT_NUMBER, size.height);
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_X_NUMBER, SDL_WINDOWPOS_CENTERED);
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_Y_NUMBER, SDL_WINDOWPOS_CENTERED);
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_FLAGS_NUMBER, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY);
    WindowPtr window(SDL_CreateWindowWithProperties(props), &SDL_DestroyWindow);
    SDL_DestroyProperties(props);
    if (!window) return base::fail(fmt::format("creating the window: {}", SDL_GetError()));

    for (bool running = true; running;) {
        SDL_Event event;
        if (!SDL_WaitEvent(&event)) continue;
        if (event.type == SDL_EVENT_QUIT || event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) running = false;
    }
    return {};
}

}  // namespace app
