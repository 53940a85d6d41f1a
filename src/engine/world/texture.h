#pragma once
// Texture: an RGBA8 image painted in script. Only a copy of it reaches the renderer, as a world
// texture that is brought up to date when the Texture is passed to `texture` again.
#include <cstdint>
#include <optional>
#include <vector>

#include "rune/memory.h"

namespace engine::world {

struct Texture {
    static constexpr int64_t kMaxSide = 4096;

    std::optional<uint64_t> world_texture;  // the World texture last stored from this one
    std::vector<uint8_t> pixels;            // row 0 first, 4 bytes a pixel
    uint32_t width = 1, height = 1;
    bool changed = false;  // painted since the world texture was last brought up to date
    rune::memory::Charge charge;  // the pixels, in the budget of the mod that made them

    static uint64_t pixel_bytes(int64_t width, int64_t height);

    // Each side clamped into 1..4096; opaque white.
    static Texture make(int64_t width, int64_t height);
    // Out-of-image coordinates are ignored; the alpha byte is left as it is.
    void set(int64_t x, int64_t y, double r, double g, double b);
    void fill(double r, double g, double b);
};

// A colour channel as a byte: clamped into 0..1, times 255, rounded half away from zero; NaN
// gives 0.
uint8_t channel_byte(double value);

}  // namespace engine::world
