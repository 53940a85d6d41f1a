#include "app/app_icon.h"

#include <SDL3/SDL_surface.h>

#include <algorithm>
#include <cmath>

namespace app {

std::vector<uint8_t> app_icon_pixels(int size) {
    std::vector<uint8_t> pixels(size_t(size) * size_t(size) * 4);
    const float half = float(size) / 2;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // A dark rounded square holding a warm disc with a light rim.
            const float dx = std::abs(float(x) + 0.5f - half), dy = std::abs(float(y) + 0.5f - half);
            const float corner = 0.22f * float(size);
            const float qx = std::max(dx - (half - corner), 0.0f), qy = std::max(dy - (half - corner), 0.0f);
            const bool inside = std::hypot(qx, qy) <= corner;
            const float r = std::hypot(dx, dy) / half;
            uint8_t* p = &pixels[(size_t(y) * size_t(size) + size_t(x)) * 4];
            if (!inside) continue;  // transparent corners
            if (r < 0.55f) { p[0] = 246; p[1] = 164; p[2] = 72; }
            else if (r < 0.62f) { p[0] = 250; p[1] = 236; p[2] = 214; }
            else { p[0] = 28; p[1] = 32; p[2] = 44; }
            p[3] = 255;
        }
    }
    return pixels;
}

void set_window_icon(SDL_Window* window) {
    constexpr int kSize = 128;
    std::vector<uint8_t> pixels = app_icon_pixels(kSize);
    // ABGR8888 is R, G, B, A in memory on every byte order SDL supports here.
    if (SDL_Surface* surface = SDL_CreateSurfaceFrom(kSize, kSize, SDL_PIXELFORMAT_ABGR8888, pixels.data(), kSize * 4)) {
        SDL_SetWindowIcon(window, surface);
        SDL_DestroySurface(surface);
    }
}

}  // namespace app
