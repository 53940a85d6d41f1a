/*
 * Paints RGBA8 pixels held in one row-by-row buffer; `set` and `fill` raise `changed`, which tells
 * that the stored world texture is behind.
 */
#include "engine/world/texture.h"

#include <algorithm>
#include <cmath>

namespace engine::world {

// Clamps the sides as `make` does, so the figure equals the buffer made there: 0 by 10000 counts
// as 1 by 4096, 16384 bytes.
uint64_t Texture::pixel_bytes(int64_t width, int64_t height) {
    return uint64_t(std::clamp<int64_t>(width, 1, kMaxSide)) * uint64_t(std::clamp<int64_t>(height, 1, kMaxSide)) * 4;
}

Texture Texture::make(int64_t width, int64_t height) {
    Texture texture;
    texture.width = uint32_t(std::clamp<int64_t>(width, 1, kMaxSide));
    texture.height = uint32_t(std::clamp<int64_t>(height, 1, kMaxSide));
    texture.pixels.assign(std::size_t(texture.width) * texture.height * 4, 255);
    return texture;
}

uint8_t channel_byte(double value) {
    // Clamping lets NaN through, and converting NaN to an integer is undefined.
    if (std::isnan(value)) return 0;
    return uint8_t(std::round(std::clamp(value, 0.0, 1.0) * 255.0));
}

void Texture::set(int64_t x, int64_t y, double r, double g, double b) {
    // Compared as signed numbers before the casts below, which would turn a negative coordinate
    // into a huge index.
    if (x < 0 || y < 0 || x >= int64_t(width) || y >= int64_t(height)) return;
    changed = true;
    // At width 10, pixel (3, 2) starts at byte 4 * (2 * 10 + 3) = 92.
    uint8_t* pixel = pixels.data() + 4 * (std::size_t(y) * width + std::size_t(x));
    pixel[0] = channel_byte(r);
    pixel[1] = channel_byte(g);
    pixel[2] = channel_byte(b);
}

void Texture::fill(double r, double g, double b) {
    changed = true;
    const uint8_t rgba[4] = {channel_byte(r), channel_byte(g), channel_byte(b), 255};
    for (std::size_t at = 0; at < pixels.size(); at += 4) std::copy(rgba, rgba + 4, pixels.data() + at);
}

}  // namespace engine::world
