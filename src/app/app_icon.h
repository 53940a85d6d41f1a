#pragma once
// The window's icon, drawn at start rather than shipped as a file.
#include <SDL3/SDL_video.h>

#include <cstdint>
#include <vector>

namespace app {

// Square RGBA pixels, `size` x `size`.
std::vector<uint8_t> app_icon_pixels(int size);
void set_window_icon(SDL_Window* window);

}  // namespace app
