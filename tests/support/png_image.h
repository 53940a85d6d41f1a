#pragma once
// PNG files read back for screen tests, and their difference from a reference image.
#include <stb_image.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

inline std::optional<Image> load_png(const std::filesystem::path& path) {
    Image image;
    int channels = 0;
    unsigned char* pixels = stbi_load(path.c_str(), &image.width, &image.height, &channels, 4);
    if (!pixels) return std::nullopt;
    image.rgba.assign(pixels, pixels + size_t(image.width) * image.height * 4);
    stbi_image_free(pixels);
    return image;
}

struct ImageDifference {
    double mean = 0;       // mean channel difference, 0..255
    size_t far_off = 0;    // channels more than 32 apart
};

// Both images must have the same size.
inline ImageDifference image_difference(const Image& a, const Image& b) {
    ImageDifference d;
    double total = 0;
    for (size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); ++i) {
        const int delta = std::abs(int(a.rgba[i]) - int(b.rgba[i]));
        total += delta;
        if (delta > 32) ++d.far_off;
    }
    d.mean = a.rgba.empty() ? 0 : total / double(a.rgba.size());
    return d;
}
